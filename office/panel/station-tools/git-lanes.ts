import type { GitLane, GitLaneSetup } from '@tellaro/protocol/git-lanes';
import type { ToastTone } from '../../core/types';
import type { Dialogs } from '../shared/dialogs';
import { errorMessage, openWorkspaceFolder } from '../shared/companion-requests';
import type { GitAction, GitBlockModel, LaneReview } from './git-control-view';
import { anchorLabel, followUpBrief, type ReviewAnchor, type ReviewComment } from './review-comments';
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
  /** Hands review comments to the lane's worker: a new task in the lane's folder. */
  sendFollowUp(task: { title: string; description: string; workspacePath: string; workerId: string }): void;
  /** Waits between two looks at a running setup script; tests answer at once. */
  wait?: (ms: number) => Promise<void>;
}

const SETUP_APPROVAL = (title: string) =>
  `Approve running this repository's setup script (.tellaro/setup.sh) in “${title}”?\n\n` +
  'It runs in the lane’s folder now, and in every new lane of this repository until the script changes.';
const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`;

/** The repository control of a loadout: its state, and the approved Git steps. */
export class GitLaneControl {
  model: GitBlockModel = { phase: 'loading' };
  readonly dirtyLanes = new Set<string>();
  review: LaneReview | undefined;
  /** The last known state of each lane's setup script, shown in its card. */
  readonly setups = new Map<string, GitLaneSetup>();
  private readonly comments = new Map<string, ReviewComment[]>();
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
      if (lane.setup) this.setups.set(lane.id, lane.setup);
      await this.load(workspacePath);
      if (lane.setup?.state === 'approval') await this.runSetup(lane);
      else if (lane.setup?.state === 'running') await this.followSetup(lane.id);
    } catch (error) {
      this.options.notify(errorMessage(error, 'Unable to create lane'), 'info');
    }
  }

  /** The lane's setup script, after the user approved it for the repository; then followed until it ends. */
  private async runSetup(lane: Pick<GitLane, 'id' | 'title'>): Promise<void> {
    if (!this.options.dialogs.confirm(SETUP_APPROVAL(lane.title))) return;
    try {
      this.setups.set(lane.id, await requests.runLaneSetup(lane.id));
      this.options.redraw();
      await this.followSetup(lane.id);
    } catch (error) {
      this.options.notify(errorMessage(error, 'Unable to run the setup script'), 'info');
    }
  }

  private async followSetup(laneId: string): Promise<void> {
    const wait = this.options.wait ?? ((ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms)));
    while (this.setups.get(laneId)?.state === 'running') {
      await wait(1000);
      try {
        const status = await requests.laneStatus(laneId);
        if (!status.setup) break;
        this.setups.set(laneId, status.setup);
      } catch {
        break;
      }
      this.options.redraw();
    }
    const setup = this.setups.get(laneId);
    if (setup?.state === 'succeeded') this.options.notify('Setup script finished', 'success');
    if (setup?.state === 'failed') this.options.notify(setup.error ?? 'Setup script failed', 'info');
  }

  async run(laneId: string, action: GitAction): Promise<void> {
    const lane = this.options.lanes().find((candidate) => candidate.id === laneId);
    if (!lane) return;
    if (action === 'refresh') return this.refresh(lane);
    if (action === 'open') {
      await openWorkspaceFolder(lane.worktreePath).catch((error) => this.options.notify(errorMessage(error, 'Unable to open folder'), 'info'));
      return;
    }
    if (action === 'merge') return this.merge(lane);
    if (action === 'remove') return this.remove(lane);
    if (action === 'setup') return this.runSetup(lane);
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

  /** The branch the lane merges into: the one it was made from, else the repository's. */
  baseOf(lane: GitLane): string {
    const repository = this.model.phase === 'ready' ? this.model.capabilities.repository : undefined;
    return lane.baseBranch || repository?.branch || 'main';
  }

  private async merge(lane: GitLane): Promise<void> {
    const base = this.baseOf(lane);
    const question =
      `Approve merging ${lane.branchName} into ${base}?\n\n` +
      'Tellaro merges in the repository on this computer: a fast-forward when it can, a merge commit otherwise. Nothing is pushed.';
    if (!this.options.dialogs.confirm(question)) return;
    try {
      const reply = await requests.mergeLane(lane.id);
      this.options.notify(reply.result || `Merged into ${base}`, 'success');
    } catch (error) {
      this.options.notify(errorMessage(error, 'Unable to merge'), 'info');
    }
  }

  /** Asks what removing loses, says it in the confirmation, then whether the branch goes too. */
  private async remove(lane: GitLane): Promise<void> {
    let removal;
    try {
      removal = await requests.laneRemoval(lane.id);
    } catch (error) {
      this.options.notify(errorMessage(error, 'Unable to remove the lane'), 'info');
      return;
    }
    const lost = !removal.folderExists
      ? 'Its folder is already gone; Tellaro only forgets the lane.'
      : removal.uncommittedChanges
        ? `${plural(removal.uncommittedChanges, 'uncommitted change')} will be deleted.`
        : 'It has no uncommitted changes.';
    if (!this.options.dialogs.confirm(`Approve removing the lane “${removal.title}”?\n\n${lost}\nThe branch ${removal.branchName} is kept unless you delete it next.`)) return;
    const kept = removal.unmergedCommits
      ? `${plural(removal.unmergedCommits, 'commit')} not in ${removal.baseBranch || 'the base branch'} will be lost.`
      : `Every commit of it is in ${removal.baseBranch || 'the base branch'}.`;
    const deleteBranch = this.options.dialogs.confirm(`Also delete the branch ${removal.branchName}?\n\n${kept}`);
    try {
      const reply = await requests.removeLane(lane.id, deleteBranch);
      this.options.notify(reply.result || 'Lane removed', 'success');
      this.dirtyLanes.delete(lane.id);
      this.setups.delete(lane.id);
      this.comments.delete(lane.id);
      if (this.review?.laneId === lane.id) this.review = undefined;
      await this.load(this.workspacePath);
    } catch (error) {
      this.options.notify(errorMessage(error, 'Unable to remove the lane'), 'info');
    }
  }

  commentsOf(laneId: string): readonly ReviewComment[] {
    return this.comments.get(laneId) ?? [];
  }

  /** A comment on a line or a file of the lane under review. */
  comment(anchor: ReviewAnchor): void {
    const laneId = this.review?.laneId;
    if (!laneId) return;
    const text = this.options.dialogs.prompt(`Comment on ${anchorLabel(anchor)}`, '')?.trim();
    if (!text) return;
    this.comments.set(laneId, [...this.commentsOf(laneId), { ...anchor, text }]);
    this.options.redraw();
  }

  dropComment(index: number): void {
    const laneId = this.review?.laneId;
    if (!laneId) return;
    this.comments.set(laneId, this.commentsOf(laneId).filter((_, i) => i !== index));
    this.options.redraw();
  }

  /** "Send to the worker": the comments become a task for the lane's worker, in the lane. */
  sendComments(): void {
    const lane = this.options.lanes().find((candidate) => candidate.id === this.review?.laneId);
    const comments = lane ? this.commentsOf(lane.id) : [];
    if (!lane || !comments.length) return;
    this.options.sendFollowUp({
      title: `Review comments: ${lane.title}`,
      description: followUpBrief(lane, comments),
      workspacePath: lane.worktreePath,
      workerId: lane.workerId,
    });
    this.comments.delete(lane.id);
    this.options.notify(`Sent ${plural(comments.length, 'comment')} to the ${lane.workerId} lane`, 'success');
    this.options.redraw();
  }

  private async refresh(lane: GitLane): Promise<void> {
    try {
      const status = await requests.laneStatus(lane.id);
      this.options.notify(
        status.dirty ? `${status.changedFiles} changed file(s) in ${status.branchName}` : `${status.branchName} is clean`,
        'success',
      );
      if (status.setup) this.setups.set(lane.id, status.setup);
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
