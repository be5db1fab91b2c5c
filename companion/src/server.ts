// Entry point of the companion process: reads its environment, opens its
// database and serves the local API on 127.0.0.1.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { buildApp } from './app.js';
import { configFromEnv } from './config.js';
import { openCompanionDatabase } from './db/database.js';
import { installExitPaths } from './lifetime.js';
import { DroppingLogStream, loggerOptions } from './logging.js';
import { ensurePrivateFolder } from './private-folder.js';
import { SessionMirror } from './session-mirror/session-mirror.js';

/** The version of the application folder, from the package file the build puts beside this bundle. */
function appVersion(): string | undefined {
  try {
    const { version } = JSON.parse(fs.readFileSync(new URL('./package.json', import.meta.url), 'utf8')) as { version?: unknown };
    return typeof version === 'string' ? version : undefined;
  } catch {
    return undefined;
  }
}

async function main(): Promise<void> {
  const config = configFromEnv();
  ensurePrivateFolder(config.dataDir);
  ensurePrivateFolder(config.workspace);
  const logStream = new DroppingLogStream();
  const { db, problem } = openCompanionDatabase(config.dataDir, { appVersion: appVersion() });
  const { app, port, executions, hub, managedOffice, receiver, tunnel, software } = buildApp({
    config,
    db,
    logger: loggerOptions(undefined, logStream),
    notices: problem ? [problem] : [],
  });
  if (problem) app.log.error({ dataDir: config.dataDir }, problem);
  installExitPaths({ app, db, executions, tunnel, software, logStream, exitWithStdin: process.env.QUORVANE_EXIT_WITH_STDIN === '1' });
  // Terminal Codex sessions that never call the office's tools still show up in it.
  if (process.env.QUORVANE_SESSION_MIRROR !== 'off') {
    const mirror = new SessionMirror({
      codexHome: process.env.CODEX_HOME || path.join(os.homedir(), '.codex'),
      hub,
      db,
      office: managedOffice,
    });
    mirror.start();
    app.addHook('onClose', async () => mirror.stop());
  }
  await app.listen({ host: '127.0.0.1', port: config.port });
  // A taken receiver port leaves the local API serving; the tunnel status says why events do not arrive.
  await receiver.listen(config.eventsPort);
  tunnel.start();
  // Tests and the benchmark read the bound ports from this line.
  app.log.info(
    { port: port(), eventsPort: receiver.port() ?? null, dataDir: config.dataDir, workspace: config.workspace },
    'companion listening',
  );
}

main().catch((error) => {
  console.error(`Companion failed to start: ${error instanceof Error ? error.message : String(error)}`);
  process.exit(1);
});
