// Entry point of the companion process: reads its environment, opens its
// database and serves the local API on 127.0.0.1.
import { buildApp } from './app.js';
import { configFromEnv } from './config.js';
import { openDatabase } from './db/database.js';

async function main(): Promise<void> {
  const config = configFromEnv();
  const db = openDatabase(config.dataDir);
  const { app, port } = buildApp({ config, db });
  const shutdown = async (signal: string) => {
    app.log.info({ signal }, 'companion stopping');
    await app.close().catch(() => {});
    db.close();
    process.exit(0);
  };
  process.once('SIGTERM', () => void shutdown('SIGTERM'));
  process.once('SIGINT', () => void shutdown('SIGINT'));
  if (process.env.QUORVANE_EXIT_WITH_STDIN === '1') {
    // A supervisor holding our standard input as a pipe: when it goes, we go (and end our Codex runs).
    process.stdin.on('end', () => void shutdown('stdin closed'));
    process.stdin.on('error', () => void shutdown('stdin closed'));
    process.stdin.resume();
  }
  await app.listen({ host: '127.0.0.1', port: config.port });
  // Tests and the benchmark read the bound port from this line.
  app.log.info({ port: port(), dataDir: config.dataDir, workspace: config.workspace }, 'companion listening');
}

main().catch((error) => {
  console.error(`Companion failed to start: ${error instanceof Error ? error.message : String(error)}`);
  process.exit(1);
});
