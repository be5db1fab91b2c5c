import { spawn, type ChildProcess } from 'node:child_process';
import { HttpError } from '../http/errors.js';

export interface ProgramOutcome {
  code: number;
  stdout: string;
  stderr: string;
  /** The output reached `maxOutput` and the program was stopped there. */
  cut: boolean;
}

export interface RunOptions {
  cwd: string;
  /** Ends the program after this long; its outcome is then a failure. */
  timeoutMs?: number;
  /** Stops reading (and the program) once stdout holds this many bytes. */
  maxOutput?: number;
}

const DEFAULT_TIMEOUT_MS = 60_000;
const DEFAULT_MAX_OUTPUT = 32 * 1024 * 1024;

/**
 * Runs the `git` and `gh` command lines for the companion: argument arrays,
 * never a shell, standard input closed so nothing waits for a prompt, and
 * every program still running ended when the companion stops.
 */
export class ProgramRunner {
  private readonly env: NodeJS.ProcessEnv;
  private readonly running = new Set<ChildProcess>();

  constructor(options: { env: NodeJS.ProcessEnv }) {
    this.env = {
      ...options.env,
      // Credentials come from the user's own helpers; a terminal prompt would hang the request.
      GIT_TERMINAL_PROMPT: '0',
      GH_PROMPT_DISABLED: '1',
      // Reads never take the index lock from a Codex turn working in the same folder.
      GIT_OPTIONAL_LOCKS: '0',
      LC_ALL: 'C',
    };
  }

  run(program: string, args: readonly string[], options: RunOptions): Promise<ProgramOutcome> {
    const maxOutput = options.maxOutput ?? DEFAULT_MAX_OUTPUT;
    return new Promise((resolve, reject) => {
      const child = spawn(program, args, { cwd: options.cwd, env: this.env, stdio: ['ignore', 'pipe', 'pipe'] });
      this.running.add(child);
      const chunks: Buffer[] = [];
      let size = 0;
      let cut = false;
      let stderr = '';
      const timer = setTimeout(() => child.kill('SIGKILL'), options.timeoutMs ?? DEFAULT_TIMEOUT_MS);
      child.stdout!.on('data', (chunk: Buffer) => {
        if (cut) return;
        chunks.push(chunk);
        size += chunk.length;
        if (size >= maxOutput) {
          cut = true;
          child.kill('SIGKILL');
        }
      });
      child.stderr!.setEncoding('utf8').on('data', (text: string) => (stderr = (stderr + text).slice(-8000)));
      child.on('error', (error: NodeJS.ErrnoException) => {
        clearTimeout(timer);
        this.running.delete(child);
        reject(
          error.code === 'ENOENT'
            ? new ProgramMissing(program)
            : new HttpError(500, `${program} could not be started: ${error.message}`),
        );
      });
      child.on('close', (code, signal) => {
        clearTimeout(timer);
        this.running.delete(child);
        const stdout = Buffer.concat(chunks).subarray(0, cut ? maxOutput : undefined).toString('utf8');
        if (signal && !cut) stderr += `\n${program} was stopped after ${Math.round((options.timeoutMs ?? DEFAULT_TIMEOUT_MS) / 1000)} s.`;
        resolve({ code: code ?? (cut ? 0 : 1), stdout, stderr, cut });
      });
    });
  }

  /** Ends every program still running (the companion is stopping). */
  stopAll(): void {
    for (const child of this.running) child.kill('SIGKILL');
    this.running.clear();
  }
}

export class ProgramMissing extends HttpError {
  constructor(readonly program: string) {
    super(503, `${program} is not installed on this computer.`);
  }
}

/** The last line of a program's error output that says something, for a sentence. */
export function lastErrorLine(stderr: string): string {
  const lines = stderr
    .split('\n')
    .map((line) => line.replace(/^(fatal|error|remote):\s*/i, '').trim())
    .filter((line) => line && !/^hint:/i.test(line));
  return lines.at(-1) ?? '';
}
