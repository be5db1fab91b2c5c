import { spawn, type ChildProcess } from 'node:child_process';
import { createHash, randomUUID } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import type { GitLaneSetup } from '@tellaro/protocol/git-lanes';
import { endRunsNow } from '../codex/process-tree.js';

/** Where a repository keeps the script that makes a new lane ready to run, relative to its top. */
export const SETUP_SCRIPT = '.tellaro/setup.sh';
const SCRIPT_SIZE_LIMIT = 1024 * 1024;
const OUTPUT_KEPT = 64 * 1024;
export const SETUP_TIMEOUT_MS = 10 * 60_000;
/** Marks every process of one setup run, so that one that left for a session of its own still ends with it. */
const RUN_MARK = 'TELLARO_SETUP_RUN';

export interface SetupScript {
  /** Full path of the script inside the lane. */
  file: string;
  /** sha256 of its content: an approval is for this script, not for whatever the file later holds. */
  digest: string;
  executable: boolean;
}

/**
 * The lane's setup script, when `.tellaro` is a real folder of the lane and
 * the script a plain file in it; links are not followed.
 */
export function findSetupScript(folder: string): SetupScript | undefined {
  const dir = path.join(folder, path.dirname(SETUP_SCRIPT));
  const file = path.join(folder, SETUP_SCRIPT);
  try {
    if (!fs.lstatSync(dir).isDirectory()) return undefined;
    const stat = fs.lstatSync(file);
    if (!stat.isFile() || stat.size > SCRIPT_SIZE_LIMIT) return undefined;
    const content = fs.readFileSync(file);
    return { file, digest: createHash('sha256').update(content).digest('hex'), executable: (stat.mode & 0o100) !== 0 };
  } catch {
    return undefined;
  }
}

/**
 * Setup runs, one per lane: the script runs in the lane's folder with
 * standard input closed, in a process group of its own so that whatever it
 * starts ends with it, stopped at the time limit, and its output (the last
 * part) kept for the lane's activity. Nothing outlives the companion.
 */
export class SetupRuns {
  private readonly env: NodeJS.ProcessEnv;
  private readonly timeoutMs: number;
  private readonly states = new Map<string, GitLaneSetup>();
  private readonly running = new Map<string, { child: ChildProcess; mark: string }>();
  private readonly finished = new Map<string, Promise<void>>();

  constructor(options: { env: NodeJS.ProcessEnv; timeoutMs?: number }) {
    this.env = options.env;
    this.timeoutMs = options.timeoutMs ?? SETUP_TIMEOUT_MS;
  }

  state(laneId: string): GitLaneSetup | undefined {
    const state = this.states.get(laneId);
    return state && { ...state };
  }

  isRunning(laneId: string): boolean {
    return this.running.has(laneId);
  }

  /** The script waits for the user's approval. */
  awaitApproval(laneId: string): GitLaneSetup {
    const state: GitLaneSetup = { state: 'approval', script: SETUP_SCRIPT, output: '' };
    this.states.set(laneId, state);
    return { ...state };
  }

  start(laneId: string, run: { script: SetupScript; folder: string; repositoryPath: string }): GitLaneSetup {
    const state: GitLaneSetup = { state: 'running', script: SETUP_SCRIPT, output: '' };
    this.states.set(laneId, state);
    const [program, args] = run.script.executable ? [run.script.file, []] : ['sh', [run.script.file]];
    const mark = randomUUID();
    let child: ChildProcess;
    try {
      child = spawn(program, args, {
        cwd: run.folder,
        env: { ...this.env, TELLARO_REPOSITORY: run.repositoryPath, TELLARO_LANE: run.folder, [RUN_MARK]: mark },
        stdio: ['ignore', 'pipe', 'pipe'],
        detached: true,
      });
    } catch (error) {
      Object.assign(state, { state: 'failed', error: `The setup script could not be started: ${(error as Error).message}.` });
      return { ...state };
    }
    const ending = { child, mark };
    this.running.set(laneId, ending);
    const keep = (chunk: Buffer) => {
      state.output = (state.output + chunk.toString('utf8')).slice(-OUTPUT_KEPT);
    };
    child.stdout!.on('data', keep);
    child.stderr!.on('data', keep);
    let timedOut = false;
    const timer = setTimeout(() => {
      timedOut = true;
      endRun(ending);
    }, this.timeoutMs);
    this.finished.set(
      laneId,
      new Promise((resolve) => {
        let code: number | null = null;
        let failure: Error | undefined;
        child.once('error', (error) => (failure = error));
        child.once('exit', (exitCode) => {
          code = exitCode;
          // Whatever the script left running in the background ends with it, which also closes its output.
          endRun(ending);
        });
        child.once('close', () => {
          clearTimeout(timer);
          this.running.delete(laneId);
          if (timedOut) {
            Object.assign(state, { state: 'failed', error: `The setup script was stopped after ${Math.round(this.timeoutMs / 1000)} s.` });
          } else if (failure) {
            Object.assign(state, { state: 'failed', error: `The setup script could not be started: ${failure.message}.` });
          } else if (code === 0) {
            state.state = 'succeeded';
          } else {
            Object.assign(state, { state: 'failed', error: `The setup script ended with exit code ${code ?? 'unknown'}.` });
          }
          resolve();
        });
      }),
    );
    return { ...state };
  }

  /** Resolves once the lane's current run has ended (at once when none runs). */
  async settled(laneId: string): Promise<void> {
    await this.finished.get(laneId);
  }

  /** Ends the lane's run, if any, and forgets its state. */
  async forget(laneId: string): Promise<void> {
    const run = this.running.get(laneId);
    if (run) endRun(run);
    await this.settled(laneId);
    this.states.delete(laneId);
    this.finished.delete(laneId);
  }

  stopAll(): void {
    for (const run of this.running.values()) endRun(run);
  }
}

/** The script's process group, its descendants and every process carrying its mark; synchronous, for a companion's last moments too. */
function endRun(run: { child: ChildProcess; mark: string }): void {
  endRunsNow({ groups: run.child.pid === undefined ? [] : [run.child.pid], marks: [`${RUN_MARK}=${run.mark}`] });
}
