import type { Db } from './db/database.js';
import type { ExecutionService } from './executions/service.js';
import type { CompanionServer } from './http/companion-server.js';
import type { DroppingLogStream } from './logging.js';
import type { TunnelSupervisor } from './tunnel/tunnel-supervisor.js';

export interface ExitPathOptions {
  app: CompanionServer;
  db: Db;
  executions: ExecutionService;
  tunnel: TunnelSupervisor;
  /** Lane setup scripts and Git programs still running. */
  software: { close(): void };
  logStream: DroppingLogStream;
  /** The shell holds the other end of standard input: when it closes, the shell is gone. */
  exitWithStdin: boolean;
  /** How long an orderly stop waits for open connections before exiting anyway. */
  closeTimeoutMs?: number;
}

const STOP_SIGNALS: NodeJS.Signals[] = ['SIGTERM', 'SIGINT', 'SIGHUP'];

/**
 * Every way the companion ends first ends every run it started: a stop
 * signal, the shell going away (standard input closing), and anything that
 * makes the process exit (an exit call, an uncaught error). Runs end at once
 * and are recorded as interrupted; nothing of a turn outlives the companion.
 */
export function installExitPaths(options: ExitPathOptions): void {
  const { app, db, executions, tunnel, software, logStream } = options;
  const closeTimeoutMs = options.closeTimeoutMs ?? 500;
  let stopping = false;

  // Synchronous work only: this runs in the process's last moments.
  process.on('exit', () => {
    executions.endAllNow();
    tunnel.endNow();
    software.close();
    logStream.flushSync();
  });

  const stop = async (reason: string) => {
    if (stopping) return;
    stopping = true;
    const ended = executions.endAllNow();
    software.close();
    app.log.info({ reason, endedExecutions: ended }, 'companion stopping');
    let timer: NodeJS.Timeout | undefined;
    await Promise.race([
      app.close().catch(() => {}),
      new Promise<void>((resolve) => {
        timer = setTimeout(resolve, closeTimeoutMs);
      }),
    ]);
    clearTimeout(timer);
    try {
      db.close();
    } catch {
      // a database on a failing disk may refuse even this
    }
    process.exit(0);
  };

  for (const signal of STOP_SIGNALS) {
    process.on(signal, () => {
      // A second signal while stopping: the runs are already ended, so leave now.
      if (stopping) process.exit(1);
      void stop(signal);
    });
  }
  if (options.exitWithStdin) {
    process.stdin.on('end', () => void stop('parent gone'));
    process.stdin.on('error', () => void stop('parent gone'));
    process.stdin.resume();
  }
}
