/**
 * The built desktop app (build/app/tellaro) in its own network namespace and
 * desktop (desktop-app-in-netns.ts), its office view driven through
 * WebKitWebDriver as a user would use it, and Codex pointed at the fake model.
 *
 *   const shell = await startDrivenShell({ needsSignIn: true });
 *   const page = await shell.session();
 *   await page.click('[data-hub-tab="employees"]');
 *   await shell.stop();
 *
 * The app starts as the test rig starts it for driving: with --automation and
 * TELLARO_TEST_AUTOMATION=1 (unless `automationRig` is false), and WebKit's
 * inspector server on a port of the namespace, which the driver attaches to.
 * The driver and the fake model live on the namespace's loopback; relays on
 * Unix sockets join them to the test.
 */
import type { ChildProcess } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import { join } from 'node:path';
import { codexConfigToml, nodeBinary, REPO_ROOT } from './companion-harness.ts';
import { startDesktopApp, type DesktopApp } from './desktop-app-in-netns.ts';
import { waitForDriver, WebDriverSession } from './webdriver.ts';
import { startFakeModel, type FakeModel } from '../fake-model/server.ts';

const RELAY = join(REPO_ROOT, 'tests/support/netns-relay.mjs');
// Ports of the app's own network namespace: nothing else listens there.
export const INSPECTOR_PORT = 9230;
const DRIVER_PORT = 4444;
const MODEL_PORT = 9231;

export interface DrivenShellOptions {
  /** Codex's provider takes no key from the environment and needs a sign-in. */
  needsSignIn?: boolean;
  /** Whether the rig's variable is set; without it, --automation alone must not make the window drivable. */
  automationRig?: boolean;
}

export interface DrivenShell {
  app: DesktopApp;
  fakeModel: FakeModel;
  /** A real project folder for briefs. */
  project: string;
  /** A WebDriver session on the office's web view. */
  session(timeoutMs?: number): Promise<WebDriverSession>;
  /** What the companion logged so far (logs/companion.log in the data folder). */
  companionLog(): string;
  stop(): Promise<void>;
}

function firstLine(child: ChildProcess, what: string, timeoutMs = 20_000): Promise<string> {
  return new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error(`${what} did not start`)), timeoutMs);
    child.stdout!.setEncoding('utf8').on('data', (chunk: string) => {
      text += chunk;
      if (text.includes('\n')) {
        clearTimeout(timer);
        resolve(text.slice(0, text.indexOf('\n')));
      }
    });
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`${what} ended (${code})`));
    });
  });
}

export async function startDrivenShell(options: DrivenShellOptions = {}): Promise<DrivenShell> {
  const fakeModel = await startFakeModel();
  const app = await startDesktopApp(['--automation'], {
    env: {
      WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${INSPECTOR_PORT}`,
      TELLARO_TEST_AUTOMATION: options.automationRig === false ? undefined : '1',
      // A key of this machine's would sign Codex in.
      OPENAI_API_KEY: undefined,
      CODEX_API_KEY: undefined,
    },
    prepareHome: (home) => {
      mkdirSync(join(home, '.codex'), { recursive: true });
      const modelUrl = `http://127.0.0.1:${MODEL_PORT}/v1`;
      writeFileSync(join(home, '.codex', 'config.toml'), codexConfigToml({ modelUrl, needsSignIn: options.needsSignIn }));
    },
  });
  const children: ChildProcess[] = [];
  const modelConnections = new Set<net.Socket>();
  const modelRelay = net.createServer((incoming) => {
    const outgoing = net.connect(fakeModel.port, '127.0.0.1');
    for (const socket of [incoming, outgoing]) {
      modelConnections.add(socket);
      socket.on('close', () => modelConnections.delete(socket));
    }
    incoming.pipe(outgoing).pipe(incoming);
    incoming.on('error', () => outgoing.destroy());
    outgoing.on('error', () => incoming.destroy());
  });
  const stop = async () => {
    for (const child of children) child.kill();
    await app.stop();
    for (const socket of modelConnections) socket.destroy();
    await new Promise((resolve) => (modelRelay.listening ? modelRelay.close(resolve) : resolve(undefined)));
    await fakeModel.close();
  };
  try {
    await app.waitForLine('page-loaded tellaro://', 90_000);
    const driverSocket = join(app.root, 'driver.sock');
    const modelSocket = join(app.root, 'model.sock');
    await new Promise<void>((resolve) => modelRelay.listen(modelSocket, resolve));
    const relay = await app.spawnInside(nodeBinary(), [RELAY, `unix:${driverSocket}>tcp:${DRIVER_PORT}`, `tcp:${MODEL_PORT}>unix:${modelSocket}`]);
    children.push(relay);
    if ((await firstLine(relay, 'the relay')) !== 'ready') throw new Error('the relay did not start');
    children.push(await app.spawnInside('WebKitWebDriver', [`--port=${DRIVER_PORT}`, `--target=127.0.0.1:${INSPECTOR_PORT}`]));
    await waitForDriver(driverSocket);

    const appData = join(app.root, 'home/.local/share/com.brimwick.quorvane');
    const project = join(app.root, 'project');
    mkdirSync(project);
    writeFileSync(join(project, 'loop.js'), 'for (let i = 0; i <= 10; i++) console.log(i);\n');
    const logFile = join(appData, 'logs', 'companion.log');
    return {
      app,
      fakeModel,
      project,
      session: (timeoutMs) => WebDriverSession.create(driverSocket, timeoutMs),
      companionLog: () => (existsSync(logFile) ? readFileSync(logFile, 'utf8') : ''),
      stop,
    };
  } catch (error) {
    await stop();
    throw error;
  }
}
