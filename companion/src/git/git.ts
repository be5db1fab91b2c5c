import path from 'node:path';
import { HttpError } from '../http/errors.js';
import { lastErrorLine, ProgramMissing, type ProgramOutcome, type ProgramRunner, type RunOptions } from './programs.js';

/** The `git` command line in one folder. */
export class Git {
  constructor(private readonly runner: ProgramRunner) {}

  async run(cwd: string, args: readonly string[], options: Omit<RunOptions, 'cwd'> = {}): Promise<ProgramOutcome> {
    try {
      return await this.runner.run('git', args, { cwd, ...options });
    } catch (error) {
      if (error instanceof ProgramMissing) throw new HttpError(503, 'Git is not installed on this computer; install git and try again.');
      throw error;
    }
  }

  /** Runs git and returns its output, or throws a sentence made of `failure` and git's own reason. */
  async ok(cwd: string, args: readonly string[], failure: string, options: Omit<RunOptions, 'cwd'> = {}): Promise<string> {
    const outcome = await this.run(cwd, args, options);
    if (outcome.code !== 0) throw new HttpError(409, withReason(failure, outcome.stderr));
    return outcome.stdout;
  }

  /** Whether git exits 0: a yes/no question such as "does this ref exist". */
  async succeeds(cwd: string, args: readonly string[]): Promise<boolean> {
    return (await this.run(cwd, args)).code === 0;
  }

  /** The top folder, git folder and shared git folder of the repository holding `folder`, or null. */
  async repositoryOf(folder: string): Promise<{ top: string; gitDir: string; commonDir: string } | null> {
    const outcome = await this.run(folder, ['rev-parse', '--show-toplevel', '--git-dir', '--git-common-dir']);
    if (outcome.code !== 0) return null;
    const [top, gitDir, commonDir] = outcome.stdout.split('\n');
    if (!top) return null; // inside a .git folder
    return { top, gitDir: path.resolve(folder, gitDir), commonDir: path.resolve(folder, commonDir) };
  }

  async currentBranch(folder: string): Promise<string> {
    return (await this.run(folder, ['branch', '--show-current'])).stdout.trim();
  }

  async hasCommits(folder: string): Promise<boolean> {
    return this.succeeds(folder, ['rev-parse', '--verify', '--quiet', 'HEAD^{commit}']);
  }

  async remoteUrl(folder: string, remote = 'origin'): Promise<string | undefined> {
    const outcome = await this.run(folder, ['remote', 'get-url', remote]);
    return outcome.code === 0 ? outcome.stdout.trim() || undefined : undefined;
  }
}

/** "Could not push: the remote rejected it." from a failure sentence and git's last error line. */
export function withReason(failure: string, stderr: string): string {
  const reason = lastErrorLine(stderr).replace(/[.:]$/, '');
  const head = failure.replace(/\.$/, '');
  return reason ? `${head}: ${reason}.` : `${head}.`;
}
