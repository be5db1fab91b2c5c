import fs from 'node:fs';
import path from 'node:path';
import { buildApp, type AppDeps, type CompanionApp } from '../src/app.ts';
import { openDatabase, type Db } from '../src/db/database.ts';
import { APP_DIR, makeTestRoot } from '../../tests/support/companion-harness.ts';
import { localApiFetch, secretHeaders, type LocalApiFetch } from '../../tests/support/local-api.ts';
import { ensureTokenFile } from '../src/local-api-token.ts';

export interface TestApp extends CompanionApp {
  origin: string;
  /** The event receiver for outside tools. */
  eventsOrigin: string;
  root: string;
  dataDir: string;
  workspace: string;
  officeDir: string;
  db: Db;
  /** The app's secret, created in the data folder as a companion without the shell does. */
  token: string;
  /** fetch of a /local-api path on this app, with the secret. */
  api: LocalApiFetch;
  /** The secret as a header object ({authorization}). */
  auth: Record<string, string>;
  close(): Promise<void>;
}

/** The companion's HTTP side in this process, on an ephemeral port, with its folders in a temp root. */
export async function startTestApp(
  overrides: Partial<AppDeps> & { codexEntrypoint?: string; cloudflaredEntrypoint?: string; turnStallMs?: number } = {},
): Promise<TestApp> {
  const root = makeTestRoot('app');
  const dataDir = path.join(root, 'data');
  const workspace = path.join(root, 'workspace');
  const officeDir = path.join(root, 'office');
  fs.mkdirSync(workspace, { recursive: true });
  fs.mkdirSync(path.join(officeDir, 'assets'), { recursive: true });
  fs.writeFileSync(path.join(officeDir, 'index.html'), '<!doctype html><title>office</title>');
  fs.writeFileSync(path.join(officeDir, 'assets', 'main.js'), 'console.log("office")');
  fs.mkdirSync(path.join(officeDir, 'models'), { recursive: true });
  fs.writeFileSync(path.join(officeDir, 'models', 'desk.glb'), 'glTF\u0002\u0000\u0000\u0000');
  const db = openDatabase(dataDir);
  const token = ensureTokenFile(dataDir);
  const { codexEntrypoint, cloudflaredEntrypoint, turnStallMs, ...deps } = overrides;
  const built = buildApp({
    config: {
      port: 0,
      eventsPort: 0,
      dataDir,
      workspace,
      codexEntrypoint: codexEntrypoint ?? path.join(root, 'no-codex-here'),
      mcpRelayEntrypoint: path.join(APP_DIR, 'tellaro-mcp-relay'),
      cloudflaredEntrypoint: cloudflaredEntrypoint ?? path.join(root, 'no-cloudflared-here'),
      modelRetryLimitMs: 60_000,
      turnStallMs: turnStallMs ?? 10 * 60_000,
      localApiToken: token,
      officeDir,
    },
    db,
    logger: false,
    ...deps,
  });
  await built.app.listen({ host: '127.0.0.1', port: 0 });
  await built.receiver.listen(0);
  const origin = `http://127.0.0.1:${built.port()}`;
  return {
    ...built,
    origin,
    eventsOrigin: `http://127.0.0.1:${built.receiver.port()}`,
    token,
    api: localApiFetch(origin, token),
    auth: secretHeaders(token),
    root,
    dataDir,
    workspace,
    officeDir,
    db,
    async close() {
      await built.app.close();
      db.close();
      fs.rmSync(root, { recursive: true, force: true });
    },
  };
}

/** A raw HTTP request, so tests can send any Host or Origin header (fetch forbids changing Host). */
export async function rawRequest(
  origin: string,
  method: string,
  pathname: string,
  options: { headers?: Record<string, string>; body?: string | Buffer } = {},
): Promise<{ status: number; headers: Record<string, string | string[] | undefined>; body: any; text: string }> {
  const http = await import('node:http');
  const url = new URL(pathname, origin);
  return new Promise((resolve, reject) => {
    const req = http.request(
      { host: url.hostname, port: url.port, path: url.pathname + url.search, method, headers: options.headers ?? {} },
      (res) => {
        const chunks: Buffer[] = [];
        res.on('data', (c) => chunks.push(c));
        res.on('end', () => {
          const text = Buffer.concat(chunks).toString('utf8');
          let body: any = null;
          try {
            body = JSON.parse(text);
          } catch {
            body = null;
          }
          resolve({ status: res.statusCode ?? 0, headers: res.headers, body, text });
        });
      },
    );
    req.on('error', reject);
    if (options.body !== undefined) req.write(options.body);
    req.end();
  });
}

/** Writes an executable shell script (a stand-in for a desktop program). */
export function writeScript(file: string, body: string): string {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, `#!/bin/sh\n${body}\n`, { mode: 0o755 });
  return file;
}

/**
 * Publishes a sentinel event and returns everything an event-stream response
 * delivered up to it, so a test can show that something else was NOT delivered.
 */
export async function streamUntilSentinel(app: { api: LocalApiFetch }, listener: Response): Promise<string> {
  const sentinel = `sentinel-${Date.now()}`;
  await app.api('/local-api/office-events', {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ type: sentinel }),
  });
  const reader = listener.body!.getReader();
  const decoder = new TextDecoder();
  let text = '';
  while (!text.includes(sentinel)) {
    const { value, done } = await reader.read();
    if (done) break;
    text += decoder.decode(value, { stream: true });
  }
  await reader.cancel();
  return text;
}
