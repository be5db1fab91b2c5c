import { Writable } from 'node:stream';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { ROUTES } from '@tellaro/protocol/paths';
import { loggerOptions } from '../src/logging.ts';
import { startTestApp, type TestApp } from './support.ts';

// The query parser decodes keys, so any spelling of the secret's key carries
// the secret; none may bring it into the log.
const lines: string[] = [];
let app: TestApp;

beforeAll(async () => {
  const sink = new Writable({
    write(chunk, _encoding, done) {
      lines.push(String(chunk));
      done();
    },
  });
  app = await startTestApp({ logger: { ...(loggerOptions('debug') as object), stream: sink } });
});
afterAll(async () => {
  await app?.close();
});

test.each([
  ['a percent-encoded letter', '%74oken'],
  ['every letter encoded', '%74%6F%6B%65%6E'],
  ['an encoded letter in the middle', 'tok%65n'],
  ['an encoded percent sign', '%2574oken'],
  ['after a semicolon', 'x=1;token'],
])('the secret under %s (%s) stays out of the log', async (_name, key) => {
  const from = lines.length;
  for (const pathname of [`${ROUTES.officeEvents}?${key}=${app.token}`, `/?${key}=${app.token}`, `/local-api/workspace-tools?a=b&${key}=${app.token}&c=d`]) {
    // The event stream stays open; the answer's head is all this needs.
    const answer = await fetchHead(pathname);
    expect(answer).toBeGreaterThan(0);
  }
  await expect.poll(() => lines.slice(from).filter((line) => line.includes('incoming request')).length).toBeGreaterThanOrEqual(3);
  const logged = lines.slice(from).join('');
  expect(logged).toContain('=[redacted]');
  expect(logged).not.toContain(app.token);
});

async function fetchHead(pathname: string): Promise<number> {
  const controller = new AbortController();
  const response = await fetch(`${app.origin}${pathname}`, { signal: controller.signal });
  controller.abort();
  return response.status;
}
