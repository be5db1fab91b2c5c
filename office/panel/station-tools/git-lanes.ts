import type { GitLane } from '@tellaro/protocol/git-lanes';
import type { ToastTone } from '../../core/types';
import type { Dialogs } from '../shared/dialogs';
import { errorMessage, openWorkspaceFolder } from '../shared/companion-requests';
import type { GitAction, GitBlockModel, LaneReview } from './git-control-view';
import * as requests from './station-requests';

/**
 * Whether a lane belongs to the workspace. Linux and other case-sensitive
 * file systems tell "Project" and "project" apart, so paths are compared
 * exactly; only on Windows, whose file system ignores case, without it.
 */
export function sameFolder(a: string, b: string, ignoreCase = isWindows()): boolean {
  const trim = (p: string) => (p.length > 1 ? p.replace(/[\\/]+$/, '') : p);
  return ignoreCase ? trim(a).toLowerCase() === trim(b).toLowerCase() : trim(a) === trim(b);
}

function isWindows(): boolean {
  return typeof navigator !== 'undefined' && /^Win/i.test(navigator.platform ?? '');
}

const PHRASES: Record<'commit' | 'push' | 'pull-request', string> = {
  commit: 'commit',
  push: 'push',
  'pull-request': 'create a pull request',
};

export interface GitLaneControlOptions {
  dialogs: Dialogs;
  notify(message: string, tone: ToastTone): void;
  /** The lanes of the workspace last inspected (the panel's `gitLanes`). */
  setLanes(lanes: GitLane[]): void;
  lanes(): readonly GitLane[];
  selectedWorkerId(): string | null;
  /** Draws the loadout again with the block's new state. */
  redraw(): void;
}

/** The repository control of a loadout: its state, and the approved Git steps. */
export class GitLaneControl {
  model: GitBlockModel = { phase: 'loading' };
  readonly dirtyLanes = new Set<string>();
  review: LaneReview | undefined;
  private workspacePath = '';
  private generation = 0;

  constructor(private readonly options: GitLaneControlOptions) {}

  /** Capabilities and lanes, asked at the same time; only this workspace's lanes are kept. */
  async load(workspacePath: string): Promise<void> {
    const generation = ++this.generation;
    this.workspacePath = workspacePath;
    this.model = { phase: 'loading' };
    this.options.redraw();
    try {
      const [capabilities, lanes] = await Promise.all([requests.gitCapabilities(workspacePath), requests.gitLanes()]);
      if (generation !== this.generation) return;
      const mine = lanes.filter((lane) => sameFolder(lane.repositoryPath, workspacePath));
      this.options.setLanes(mine);
      this.model = { phase: 'ready', capabilities, lanes: mine };
    } catch (error) {
      if (generation !== this.generation) return;
      this.model = { phase: 'error', error: errorMessage(error, 'Git unavailable') };
    }
    this.options.redraw();
  }

  async connect(): Promise<void> {
    const workspacePath = this.workspacePath;
    if (!workspacePath) return;
    const answer = this.options.dialogs.prompt('GitHub repository URL (leave blank to initialize Git only)', '');
    if (answer === null) return;
    const url = answer.trim();
    const what = url ? `initialize/connect this project to ${url}` : 'initialize Git in this project';
    if (!this.options.dialogs.confirm(`Approve Codex to ${what}?\n\nTellaro will verify the result and will not commit or push.`)) return;
    try {
      const result = await requests.connectGit(workspacePath, url);
      this.options.notify(result.remoteUrl ? 'GitHub repository connected' : 'Git repository initialized', 'success');
      await this.load(workspacePath);
    } catch (error) {
      this.options.notify(errorMessage(error, 'Repository connection failed'), 'info');
    }
  }

  async createLane(): Promise<void> {
    const workspacePath = this.workspacePath;
    if (!workspacePath) return;
    const name = this.options.dialogs.prompt('Lane name', 'New development task')?.trim();
    if (!name) return;
    if (!this.options.dialogs.confirm(`Approve Codex to create an isolated Git worktree for “${name}”?`)) return;
    try {
      const lane = await requests.createLane(workspacePath, this.options.selectedWorkerId() || 'alex', name);
      this.options.notify(`Created ${lane.branchName}`, 'success');
      await this.load(workspacePath);
    } catch (error) {
      this.options.notify(errorMessage(error, 'Unable to create lane'), 'info');
    }
  }

  async run(laneId: string, action: GitAction): Promise<void> {
    const lane = this.options.lanes().find((candidate) => candidate.id === laneId);
    if (!lane) return;
    if (action === 'refresh') return this.refresh(lane);
    if (action === 'open') {
      await openWorkspaceFolder(lane.worktreePath).catch((error) => this.options.notify(errorMessage(error, 'Unable to open folder'), 'info'));
      return;
    }
    const phrase = PHRASES[action];
    if (!this.options.dialogs.confirm(`Approve ${phrase} for ${lane.branchName}?`)) return;
    let message: string | undefined;
    if (action === 'commit') {
      message = this.options.dialogs.prompt('Commit message', lane.title)?.trim();
      if (!message) return;
    }
    try {
      const reply = await requests.laneAction(lane.id, action, message);
      this.options.notify(reply.result || `${phrase} completed`, 'success');
      if (action === 'commit') this.forgetChanges(lane.id);
    } catch (error) {
      this.options.notify(errorMessage(error, `Unable to ${action}`), 'info');
    }
  }

  private async refresh(lane: GitLane): Promise<void> {
    try {
      const status = await requests.laneStatus(lane.id);
      this.options.notify(
        status.dirty ? `${status.changedFiles} changed file(s) in ${status.branchName}` : `${status.branchName} is clean`,
        'success',
      );
      if (status.dirty) this.dirtyLanes.add(lane.id);
      else this.forgetChanges(lane.id);
      this.options.redraw();
    } catch (error) {
      this.options.notify(errorMessage(error, 'Git status failed'), 'info');
    }
  }

  /** "Review changes": the lane's diff, drawn in its card. */
  async showReview(laneId: string): Promise<void> {
    this.review = { laneId, phase: 'loading' };
    this.options.redraw();
    try {
      const diff = await requests.laneDiff(laneId);
      if (this.review?.laneId === laneId) this.review = { laneId, phase: 'ready', diff };
    } catch (error) {
      if (this.review?.laneId === laneId) this.review = { laneId, phase: 'error', error: errorMessage(error, 'Unable to review changes') };
    }
    this.options.redraw();
  }

  closeReview(): void {
    this.review = undefined;
    this.options.redraw();
  }

  private forgetChanges(laneId: string): void {
    this.dirtyLanes.delete(laneId);
    if (this.review?.laneId === laneId) this.review = undefined;
    this.options.redraw();
  }
}
