import { HttpError } from '../http/errors.js';
import { lastErrorLine, ProgramMissing, type ProgramRunner } from './programs.js';

export interface GitHubAvailability {
  available: boolean;
  /** Why not, as a sentence, when it is not. */
  reason?: string;
}

const NOT_INSTALLED = 'The GitHub CLI (gh) is not installed; install it and sign in with "gh auth login" to open pull requests.';
const SIGNED_OUT = 'The GitHub CLI (gh) is not signed in; run "gh auth login", then try again.';

/**
 * GitHub through the user's own `gh`: whether it is installed and signed in
 * (asked at most every `cacheMs`, since `gh auth status` may go to the
 * network), and opening pull requests.
 */
export class GitHubCli {
  private readonly runner: ProgramRunner;
  private readonly cacheMs: number;
  private known: { at: number; value: Promise<GitHubAvailability> } | null = null;

  constructor(options: { runner: ProgramRunner; cacheMs?: number }) {
    this.runner = options.runner;
    this.cacheMs = options.cacheMs ?? 30_000;
  }

  availability(cwd: string): Promise<GitHubAvailability> {
    const now = Date.now();
    if (!this.known || now - this.known.at > this.cacheMs) {
      this.known = { at: now, value: this.ask(cwd) };
    }
    return this.known.value;
  }

  private async ask(cwd: string): Promise<GitHubAvailability> {
    try {
      const outcome = await this.runner.run('gh', ['auth', 'status'], { cwd, timeoutMs: 15_000 });
      return outcome.code === 0 ? { available: true } : { available: false, reason: SIGNED_OUT };
    } catch (error) {
      if (error instanceof ProgramMissing) return { available: false, reason: NOT_INSTALLED };
      throw error;
    }
  }

  /** Opens a pull request for a pushed branch; returns its address. */
  async createPullRequest(cwd: string, pr: { branch: string; title: string; body: string }): Promise<string> {
    this.known = null; // ask again: the user may have signed in or out meanwhile
    const availability = await this.availability(cwd);
    if (!availability.available) throw new HttpError(409, availability.reason ?? SIGNED_OUT);
    const outcome = await this.runner.run('gh', ['pr', 'create', '--head', pr.branch, '--title', pr.title, '--body', pr.body], {
      cwd,
      timeoutMs: 120_000,
    });
    if (outcome.code !== 0) {
      const reason = lastErrorLine(outcome.stderr).replace(/\.$/, '');
      throw new HttpError(409, `GitHub did not open the pull request${reason ? `: ${reason}` : ''}.`);
    }
    const url = outcome.stdout.match(/https?:\/\/\S+/)?.[0];
    return url ?? outcome.stdout.trim();
  }
}
