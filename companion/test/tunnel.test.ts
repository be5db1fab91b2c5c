import fs from 'node:fs';
import path from 'node:path';
import { Writable } from 'node:stream';
import { afterAll, afterEach, beforeAll, describe, expect, test } from 'vitest';
import { ROUTES } from '@tellaro/protocol/paths';
import { makeTestRoot } from '../../tests/support/companion-harness.ts';
import { isAlive } from '../src/codex/process-tree.ts';
import { loggerOptions } from '../src/logging.ts';
import { rawRequest, startTestApp, writeScript, type TestApp } from './support.ts';

/**
 * The tunnel client under the companion's care, with a stand-in client that
 * records each start (arguments, environment, configuration file), runs
 * until it is stopped, and dies when told to.
 */
const TOKEN = 'eyJhIjoiZmFrZS10dW5uZWwtdG9rZW4tZm9yLXRlc3RzIn0';
const HOSTNAME = 'https://events.example.com';
let root: string;
let records: string;
let client: string;

beforeAll(() => {
  root = makeTestRoot('tunnel');
  records = path.join(root, 'records');
  fs.mkdirSync(records);
  client = writeScript(
    path.join(root, 'bin', 'cloudflared'),
    `dir=${JSON.stringify(records)}
n=$(ls "$dir" | grep -c '^start-')
mkdir "$dir/start-$n"
for a in "$@"; do printf '%s\\n' "$a"; done > "$dir/start-$n/args"
env > "$dir/start-$n/env"
config=""; prev=""
for a in "$@"; do [ "$prev" = "--config" ] && config="$a"; prev="$a"; done
[ -n "$config" ] && cp "$config" "$dir/start-$n/config"
echo $$ > "$dir/start-$n/pid"
trap 'echo TERM > "$dir/start-$n/signal"; exit 0' TERM
while :; do
  if [ -e "$dir/die" ]; then rm -f "$dir/die"; echo "ERR failed to reach the edge" >&2; exit 7; fi
  sleep 0.05
done`,
  );
});
afterAll(() => fs.rmSync(root, { recursive: true, force: true }));

interface Start {
  args: string[];
  env: Record<string, string>;
  config: string;
  pid: number;
}

function starts(): Start[] {
  return fs
    .readdirSync(records)
    .filter((name) => name.startsWith('start-'))
    .sort((a, b) => Number(a.slice(6)) - Number(b.slice(6)))
    .map((name) => {
      const dir = path.join(records, name);
      const read = (file: string) => (fs.existsSync(path.join(dir, file)) ? fs.readFileSync(path.join(dir, file), 'utf8') : '');
      return {
        args: read('args').split('\n').filter(Boolean),
        env: Object.fromEntries(read('env').split('\n').filter(Boolean).map((line) => [line.slice(0, line.indexOf('=')), line.slice(line.indexOf('=') + 1)])),
        config: read('config'),
        pid: Number(read('pid')),
      };
    });
}

async function until<T>(what: () => T, ok: (value: T) => boolean, timeoutMs = 10_000): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = what();
    if (ok(value)) return value;
    if (Date.now() > deadline) throw new Error(`condition not met in ${timeoutMs} ms: ${JSON.stringify(value)}`);
    await new Promise((r) => setTimeout(r, 25));
  }
}

const json = (body: unknown) => ({ method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) });

async function call(app: TestApp, route: string, init?: RequestInit): Promise<{ status: number; text: string; body: any }> {
  const response = await app.api(route, init);
  const text = await response.text();
  return { status: response.status, text, body: JSON.parse(text) };
}

let app: TestApp;
const lines: string[] = [];
const answers: string[] = [];

async function startWithClient(extra: Parameters<typeof startTestApp>[0] = {}): Promise<TestApp> {
  const sink = new Writable({
    write(chunk, _encoding, done) {
      lines.push(String(chunk));
      done();
    },
  });
  return startTestApp({
    logger: { ...(loggerOptions('debug') as object), stream: sink },
    // The stand-in as the shipped client, where the shell's resource lookup found it.
    cloudflaredEntrypoint: client,
    tunnelBackoff: { firstMs: 100, maxMs: 400, steadyMs: 60_000, stopGraceMs: 1000 },
    ...extra,
  });
}

async function tunnel(route: string, body?: unknown) {
  const answer = await call(app, route, body === undefined ? (route === ROUTES.tunnelStatus || route === ROUTES.tunnelTest ? undefined : { method: 'POST' }) : json(body));
  answers.push(answer.text);
  return answer;
}

afterEach(() => {
  fs.rmSync(path.join(records, 'die'), { force: true });
});

describe('the tunnel client as a supervised child', () => {
  beforeAll(async () => {
    app = await startWithClient();
  });
  afterAll(async () => {
    await app?.close();
  });

  test('before configuring: installed, not configured, nothing running', async () => {
    const { status, body } = await tunnel(ROUTES.tunnelStatus);
    expect(status).toBe(200);
    expect(body).toEqual({ configured: false, enabled: false, processRunning: false, binaryAvailable: true });
    expect(starts()).toHaveLength(0);
  });

  test.each([
    ['an empty hostname', { hostname: ' ', token: TOKEN }],
    ['a plain http address', { hostname: 'http://events.example.com', token: TOKEN }],
    ['a hostname with a path', { hostname: 'events.example.com/hook', token: TOKEN }],
    ['a hostname with a port', { hostname: 'events.example.com:8787', token: TOKEN }],
    ['an extra argument in the hostname', { hostname: 'events.example.com --url http://127.0.0.1:8787', token: TOKEN }],
    ['credentials in the hostname', { hostname: 'https://me@events.example.com', token: TOKEN }],
    ['a token with a space', { hostname: HOSTNAME, token: 'eyJ abc' }],
    ['a token with a new line', { hostname: HOSTNAME, token: 'eyJ\nTUNNEL_TOKEN=x' }],
  ])('configuring with %s is refused and starts nothing', async (_name, body) => {
    const { status, body: answer } = await tunnel(ROUTES.tunnelConfigure, body);
    expect(status).toBe(400);
    expect(answer.error).toMatch(/[.]$/);
    expect((await tunnel(ROUTES.tunnelStatus)).body.configured).toBe(false);
    expect(starts()).toHaveLength(0);
  });

  test('configure starts the client pointed only at the event receiver, with the token in its environment', async () => {
    const { status, body } = await tunnel(ROUTES.tunnelConfigure, { hostname: 'Events.Example.com', token: ` ${TOKEN} ` });
    expect(status).toBe(200);
    expect(body).toMatchObject({ configured: true, enabled: true, processRunning: true, binaryAvailable: true, hostname: HOSTNAME });
    const [first] = await until(starts, (s) => s.length === 1 && s[0].pid > 0 && s[0].config !== '');
    const receiverPort = app.receiver.port()!;

    expect(first.args).toEqual(['tunnel', '--no-autoupdate', '--config', expect.stringContaining(app.dataDir), 'run']);
    expect(first.args.join(' ')).not.toContain(TOKEN);
    expect(first.env.TUNNEL_TOKEN).toBe(TOKEN);
    // Its own home, so no configuration of the user's adds a route.
    expect(first.env.HOME).toBe(path.join(app.dataDir, 'tunnel'));
    const origins = first.config.match(/https?:\/\/[^\s]+/g);
    expect(origins).toEqual([`http://127.0.0.1:${receiverPort}`]);
    // Nothing it is given names the local API's port.
    const given = [first.args.join('\n'), first.config, JSON.stringify(first.env)].join('\n');
    for (const port of [String(app.port()), '8787']) expect(given).not.toMatch(new RegExp(`:${port}\\b`));

    const settings = fs.statSync(path.join(app.dataDir, 'tunnel', 'settings.json'));
    expect(settings.mode & 0o777).toBe(0o600);
    expect(fs.statSync(path.join(app.dataDir, 'tunnel')).mode & 0o777).toBe(0o700);
  });

  test('a client that dies is restarted, and the status says what happened meanwhile', async () => {
    const before = starts().length;
    fs.writeFileSync(path.join(records, 'die'), '');
    const { body } = await until(
      () => app.tunnel.status(),
      (s) => !s.processRunning,
    ).then((s) => ({ body: s }));
    expect(body.error).toMatch(/stopped \(exit code 7\): ERR failed to reach the edge\. Restarting in 1 s\./);
    const restarted = await until(starts, (s) => s.length === before + 1 && s[s.length - 1].pid > 0);
    await until(() => app.tunnel.status(), (s) => s.processRunning && s.error === undefined);
    expect(restarted[restarted.length - 1].env.TUNNEL_TOKEN).toBe(TOKEN);
  });

  test('pause stops the client and it stays stopped; resume starts it again', async () => {
    const running = starts().at(-1)!;
    const paused = await tunnel(ROUTES.tunnelPause);
    expect(paused.body).toMatchObject({ configured: true, enabled: false, processRunning: false });
    expect(isAlive(running.pid)).toBe(false);
    const count = starts().length;
    await new Promise((r) => setTimeout(r, 500));
    expect(starts()).toHaveLength(count);

    const resumed = await tunnel(ROUTES.tunnelResume);
    expect(resumed.body).toMatchObject({ enabled: true, processRunning: true });
    await until(starts, (s) => s.length === count + 1);
  });

  test("the shell's stop request ends the client only with the secret, and nothing restarts it", async () => {
    const running = (await until(starts, (s) => s.at(-1)!.pid > 0)).at(-1)!;
    const host = `127.0.0.1:${app.port()}`;
    // Any local account can reach the port: without the secret the tunnel keeps running.
    const refused = await rawRequest(app.origin, 'POST', ROUTES.tunnelStop, { headers: { host } });
    expect(refused.status).toBe(401);
    expect(isAlive(running.pid)).toBe(true);
    const answer = await rawRequest(app.origin, 'POST', ROUTES.tunnelStop, { headers: { host, ...app.auth } });
    expect(answer.status).toBe(200);
    expect(answer.body).toEqual({ ok: true, running: false });
    expect(isAlive(running.pid)).toBe(false);
    const count = starts().length;
    await new Promise((r) => setTimeout(r, 500));
    expect(starts()).toHaveLength(count);
    // The user's choice is kept for the next start: still meant to run.
    expect((await tunnel(ROUTES.tunnelStatus)).body).toMatchObject({ enabled: true, processRunning: false });
  });

  test('the local receiver test answers with the status', async () => {
    const ready = await tunnel(ROUTES.tunnelTest);
    expect(ready.status).toBe(200);
    expect(ready.body).toMatchObject({ configured: true, localIngressReady: true });
  });

  test('the token is in no answer and no log line', () => {
    expect(answers.length).toBeGreaterThan(5);
    expect(answers.join('\n')).not.toContain(TOKEN);
    expect(lines.join('')).not.toContain(TOKEN);
    expect(lines.join('')).toContain('tunnel client started');
  });
});

test('a configured, enabled tunnel runs again with the next companion, and ends with it', async () => {
  const first = await startWithClient();
  const dataDir = first.dataDir;
  try {
    const before = starts().length;
    await call(first, ROUTES.tunnelConfigure, json({ hostname: HOSTNAME, token: TOKEN }));
    const count = (await until(starts, (s) => s.length === before + 1 && s.at(-1)!.pid > 0)).length;
    const pid = starts().at(-1)!.pid;
    // The companion closing (as on a stop signal) takes the client along.
    await first.app.close();
    expect(isAlive(pid)).toBe(false);

    const { buildApp } = await import('../src/app.ts');
    const next = buildApp({
      config: { port: 0, eventsPort: 0, dataDir, workspace: first.workspace, codexEntrypoint: 'codex', cloudflaredEntrypoint: client, modelRetryLimitMs: 1000, turnStallMs: 60_000, localApiToken: first.token, officeDir: first.officeDir },
      db: first.db,
      logger: false,
    });
    await next.receiver.listen(0);
    next.tunnel.start();
    const again = await until(starts, (s) => s.length === count + 1 && s.at(-1)!.pid > 0);
    expect(again.at(-1)!.config).toContain(`http://127.0.0.1:${next.receiver.port()}`);
    // The companion's last moments (an exit) kill it outright.
    next.tunnel.endNow();
    await until(() => isAlive(again.at(-1)!.pid), (alive) => !alive);
    await next.app.close();
  } finally {
    first.db.close();
    fs.rmSync(first.root, { recursive: true, force: true });
  }
});

test('without the client program: not available, and configuring says so instead of pretending', async () => {
  const bare = await startTestApp();
  try {
    expect((await call(bare, ROUTES.tunnelStatus)).body).toEqual({ configured: false, enabled: false, processRunning: false, binaryAvailable: false });
    const configured = await call(bare, ROUTES.tunnelConfigure, json({ hostname: HOSTNAME, token: TOKEN }));
    expect(configured.status).toBe(200);
    expect(configured.body).toMatchObject({ configured: true, enabled: true, processRunning: false, binaryAvailable: false });
    expect(configured.body.error).toMatch(/not found/);
    expect((await call(bare, ROUTES.tunnelResume, { method: 'POST' })).body.processRunning).toBe(false);
  } finally {
    await bare.close();
  }
});

test('resume before configuring is refused; the receiver test reports a closed receiver', async () => {
  const bare = await startTestApp();
  try {
    const resumed = await call(bare, ROUTES.tunnelResume, { method: 'POST' });
    expect(resumed.status).toBe(409);
    await bare.receiver.close();
    const tested = await call(bare, ROUTES.tunnelTest);
    expect(tested.status).toBe(503);
    expect(tested.body).toMatchObject({ configured: false, localIngressReady: false });
    expect(tested.body.error).toMatch(/not listening/);
  } finally {
    await bare.close();
  }
});
