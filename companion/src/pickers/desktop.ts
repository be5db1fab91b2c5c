import { spawn } from 'node:child_process';
import { HttpError } from '../http/errors.js';

export interface ProgramResult {
  code: number | null;
  stdout: string;
  stderr: string;
}

export function hasDisplay(env: NodeJS.ProcessEnv): boolean {
  return Boolean(env.DISPLAY || env.WAYLAND_DISPLAY);
}

/** Runs a desktop helper without a shell; a missing program becomes a clear 503. */
export function runProgram(program: string, args: string[], env: NodeJS.ProcessEnv, what: string): Promise<ProgramResult> {
  return new Promise((resolve, reject) => {
    const child = spawn(program, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
    let stdout = '';
    let stderr = '';
    child.stdout.setEncoding('utf8').on('data', (text) => (stdout += text));
    child.stderr.setEncoding('utf8').on('data', (text) => (stderr = (stderr + text).slice(-4000)));
    child.on('error', (error: NodeJS.ErrnoException) => {
      reject(
        error.code === 'ENOENT'
          ? new HttpError(503, `No ${what} is available on this desktop (${program} is not installed).`)
          : new HttpError(500, `The ${what} could not be started: ${error.message}`),
      );
    });
    child.on('close', (code) => resolve({ code, stdout, stderr }));
  });
}

/** Starts a detached program and reports only whether it could be started. */
export function launchDetached(program: string, args: string[], env: NodeJS.ProcessEnv, what: string): Promise<void> {
  return new Promise((resolve, reject) => {
    const child = spawn(program, args, { env, stdio: 'ignore', detached: true });
    child.once('error', (error: NodeJS.ErrnoException) => {
      reject(
        error.code === 'ENOENT'
          ? new HttpError(503, `No ${what} is available on this desktop (${program} is not installed).`)
          : new HttpError(500, `The ${what} could not be started: ${error.message}`),
      );
    });
    child.once('spawn', () => {
      child.unref();
      resolve();
    });
  });
}
