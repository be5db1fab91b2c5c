import { createHash, randomUUID } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import type {
  GitActionReply,
  GitLane,
  GitLaneCreated,
  GitLaneDiff,
  GitLaneRemoval,
  GitLaneSetup,
  GitLaneStatus,
} from '@tellaro/protocol/git-lanes';
import { HttpError } from '../http/errors.js';
import { firstFree, laneBranchBase, slug } from './branch-name.js';
import { laneDiff } from './diff.js';
import { existingFolder, folderExists, realFolder } from './folders.js';
import { withReason, type Git } from './git.js';
import type { GitHubCli } from './github-cli.js';
import type { LaneStore } from './lane-store.js';
import { mergeBack, worktreeBranches } from './merge-back.js';
import { OneAtATime } from './one-at-a-time.js';
import { findSetupScript, SETUP_SCRIPT, type SetupRuns } from './setup-script.js';
import { copyIncludes, plannedIncludes } from './worktree-include.js';

const PUSH_TIMEOUT_MS = 120_000;

/**
 * Git lanes: one worktree per lane, each on a branch of its own, all of a
 * repository's lanes in one managed folder of the companion's data folder.
 * Every step that writes is called only after the route checked the user's
 * approval.
 */
export class LaneService {
  private readonly git: Git;
  private readonly github: GitHubCli;
  private readonly store: LaneStore;
  private readonly lanesRoot: string;
  private readonly setups: SetupRuns;
  private readonly perRepository = new OneAtATime();
  private readonly taskRunningIn: (folder: string) => boolean;

  constructor(options: {
    git: Git;
    github: GitHubCli;
    store: LaneStore;
    lanesRoot: string;
    setups: SetupRuns;
    /** Whether a Codex task is running in this folder (or below it) now. */
    taskRunningIn?: (folder: string) => boolean;
  }) {
    this.git = options.git;
    this.github = options.github;
    this.store = options.store;
    this.lanesRoot = options.lanesRoot;
    this.setups = options.setups;
    this.taskRunningIn = options.taskRunningIn ?? (() => false);
  }

  list(): GitLane[] {
    return this.store.all();
  }

  /** The managed folder of one repository: its name and a hash of its real path, so two repositories never share it. */
  managedFolder(repositoryKey: string): string {
    const hash = createHash('sha256').update(repositoryKey).digest('hex').slice(0, 10);
    return path.join(this.lanesRoot, `${slug(path.basename(repositoryKey), 40) || 'repository'}-${hash}`);
  }

  /**
   * Lanes of one repository are created, merged and removed one at a time:
   * two creations with the same title would otherwise both find the same
   * branch name free.
   */
  async create(request: { repositoryPath: string; workerId: string; title: string }): Promise<GitLaneCreated> {
    const repositoryPath = existingFolder(request.repositoryPath, 'repository folder');
    const title = request.title.trim();
    if (!title) throw new HttpError(400, 'A lane needs a name.');
    const found = await this.git.repositoryOf(repositoryPath);
    if (!found) throw new HttpError(400, `The folder ${repositoryPath} is not a Git repository; initialise Git there first.`);
    const key = realFolder(repositoryPath);
    if (found.gitDir !== found.commonDir) {
      throw new HttpError(400, `The folder ${repositoryPath} is itself a lane; create lanes from the repository it belongs to.`);
    }
    if (realFolder(found.top) !== key) {
      throw new HttpError(400, `The folder ${repositoryPath} is inside the repository ${found.top}; choose the repository's own folder.`);
    }
    return this.perRepository.run(key, () => this.createInOrder({ repositoryPath, key, title, workerId: request.workerId }));
  }

  private async createInOrder(request: { repositoryPath: string; key: string; title: string; workerId: string }): Promise<GitLaneCreated> {
    const { repositoryPath, key, title } = request;
    const head = await this.git.run(repositoryPath, ['rev-parse', '--verify', '--quiet', 'HEAD^{commit}']);
    if (head.code !== 0) {
      throw new HttpError(409, `The repository ${repositoryPath} has no commit yet; commit once so a lane can branch from it.`);
    }
    const start = head.stdout.trim();
    const baseBranch = await this.git.currentBranch(repositoryPath);
    const includes = await plannedIncludes({ git: this.git, top: repositoryPath });

    const managed = this.managedFolder(key);
    const branchName = await firstFree(laneBranchBase(request.workerId, title), async (candidate) => {
      const folder = path.join(managed, candidate.replace(/\//g, '--'));
      return fs.existsSync(folder) || (await this.git.succeeds(repositoryPath, ['show-ref', '--verify', '--quiet', `refs/heads/${candidate}`]));
    });
    const worktreePath = path.join(managed, branchName.replace(/\//g, '--'));
    fs.mkdirSync(managed, { recursive: true });
    // Claimed before Git runs: from here on the folder is this request's own, and so is what its clean-up removes.
    try {
      fs.mkdirSync(worktreePath);
    } catch {
      throw new HttpError(409, `The lane folder ${worktreePath} appeared while the lane was being made; try again.`);
    }

    const lane: GitLane = {
      id: randomUUID(),
      repositoryPath,
      worktreePath,
      branchName,
      title,
      workerId: request.workerId,
      createdAt: new Date().toISOString(),
      ...(baseBranch ? { baseBranch } : {}),
    };
    let copiedFiles: string[];
    try {
      const added = await this.git.run(repositoryPath, ['worktree', 'add', '--quiet', '-b', branchName, worktreePath, start]);
      if (added.code !== 0) throw new HttpError(409, withReason('Git could not create the lane', added.stderr));
      copiedFiles = await copyIncludes({ files: includes, from: repositoryPath, to: worktreePath });
      this.store.insert(lane, key);
    } catch (error) {
      await this.undoWorktree({ repositoryPath, worktreePath, branchName, start });
      throw error;
    }
    return { ...lane, copiedFiles, ...this.beginSetup(lane, key) };
  }

  /**
   * A failed lane leaves nothing of its own: its folder (claimed by this
   * request), its worktree entry, and its branch, which is deleted only while
   * it still points where this request made it.
   */
  private async undoWorktree(made: { repositoryPath: string; worktreePath: string; branchName: string; start: string }): Promise<void> {
    // Only this worktree's entry: a prune would also drop the entries of other lanes whose folders are missing.
    await this.git.run(made.repositoryPath, ['worktree', 'remove', '--force', '--force', made.worktreePath]);
    fs.rmSync(made.worktreePath, { recursive: true, force: true });
    await this.git.run(made.repositoryPath, ['update-ref', '-d', `refs/heads/${made.branchName}`, made.start]);
  }

  /** Runs the lane's setup script when the user approved this script for the repository; otherwise it waits for approval. */
  private beginSetup(lane: GitLane, key: string): { setup?: GitLaneSetup } {
    const script = findSetupScript(lane.worktreePath);
    if (!script) return {};
    if (this.store.approvedSetup(key) !== script.digest) return { setup: this.setups.awaitApproval(lane.id) };
    return { setup: this.setups.start(lane.id, { script, folder: lane.worktreePath, repositoryPath: lane.repositoryPath }) };
  }

  /** The user approved the lane's setup script: it is remembered for the repository, and runs now. */
  async runSetup(id: string): Promise<GitLaneSetup> {
    const lane = this.existing(id);
    const key = this.store.repositoryKeyOf(id) ?? realFolder(lane.repositoryPath);
    if (this.setups.isRunning(id)) throw new HttpError(409, `The setup script of “${lane.title}” is already running.`);
    const script = findSetupScript(lane.worktreePath);
    if (!script) throw new HttpError(409, `The lane “${lane.title}” has no setup script at ${SETUP_SCRIPT}.`);
    this.store.approveSetup(key, script.digest);
    return this.setups.start(id, { script, folder: lane.worktreePath, repositoryPath: lane.repositoryPath });
  }

  /** Resolves once the lane's setup run, if one runs, has ended. */
  setupSettled(id: string): Promise<void> {
    return this.setups.settled(id);
  }

  /** What removing the lane loses, for its confirmation. */
  async removal(id: string): Promise<GitLaneRemoval> {
    const lane = this.store.get(id);
    if (!lane) throw new HttpError(404, `There is no Git lane ${id}.`);
    const present = folderExists(lane.worktreePath);
    const repositoryThere = folderExists(lane.repositoryPath);
    const baseBranch = lane.baseBranch ?? (repositoryThere ? await this.git.currentBranch(lane.repositoryPath) : '');
    let uncommittedChanges = 0;
    if (present) {
      const outcome = await this.git.run(lane.worktreePath, ['status', '--porcelain=v1', '-z', '--untracked-files=all']);
      if (outcome.code === 0) uncommittedChanges = countStatusEntries(outcome.stdout);
    }
    let unmergedCommits = 0;
    if (repositoryThere && baseBranch) {
      const outcome = await this.git.run(lane.repositoryPath, ['rev-list', '--count', `refs/heads/${baseBranch}..refs/heads/${lane.branchName}`]);
      if (outcome.code === 0) unmergedCommits = Number(outcome.stdout.trim()) || 0;
    }
    return { title: lane.title, branchName: lane.branchName, baseBranch, folderExists: present, uncommittedChanges, unmergedCommits };
  }

  /**
   * Removes the lane's worktree (its uncommitted changes with it) and its
   * entry in the repository; the branch stays unless `deleteBranch`. A lane
   * whose folder, or whose whole repository, is already gone is forgotten.
   * A branch that cannot be deleted (checked out elsewhere) refuses before
   * anything is removed.
   */
  async remove(id: string, options: { deleteBranch: boolean }): Promise<GitActionReply> {
    const known = this.store.get(id);
    if (!known) throw new HttpError(404, `There is no Git lane ${id}.`);
    const key = this.store.repositoryKeyOf(id) ?? realFolder(known.repositoryPath);
    return this.perRepository.run(key, async () => {
      const lane = this.store.get(id);
      if (!lane) throw new HttpError(404, `There is no Git lane ${id}.`);
      // A turn writing in the folder would lose its files under it and fail for no reason it could tell.
      if (this.taskRunningIn(lane.worktreePath)) {
        throw new HttpError(409, `A task is running in the lane “${lane.title}”; wait for it to end or stop it, then remove the lane. Nothing was removed.`);
      }
      const repository = folderExists(lane.repositoryPath) && (await this.git.repositoryOf(lane.repositoryPath)) ? lane.repositoryPath : undefined;
      if (options.deleteBranch && repository) {
        const holder = (await worktreeBranches(this.git, repository)).find(
          (entry) => entry.branch === lane.branchName && realFolder(entry.folder) !== realFolder(lane.worktreePath),
        );
        if (holder) {
          throw new HttpError(409, `The branch ${lane.branchName} is checked out in ${holder.folder}, so it cannot be deleted; nothing was removed.`);
        }
      }
      await this.setups.forget(id);
      const found = lstatOf(lane.worktreePath);
      if (found && !found.isDirectory()) {
        // A link (or a file) where the lane's folder was: only the link goes, never what it points at.
        if (!isInside(this.lanesRoot, lane.worktreePath)) throw new HttpError(409, `The lane folder ${lane.worktreePath} is not a folder; nothing was removed.`);
        fs.rmSync(lane.worktreePath, { force: true });
      } else if (found) {
        const removed = repository ? await this.git.run(repository, ['worktree', 'remove', '--force', '--force', lane.worktreePath]) : undefined;
        if (removed?.code !== 0 && lstatOf(lane.worktreePath)) {
          // Git no longer knows the folder as a worktree; it is still ours, in the managed folder, and goes.
          if (!isInside(this.lanesRoot, lane.worktreePath)) {
            throw new HttpError(409, withReason(`Git could not remove the lane folder ${lane.worktreePath}`, removed?.stderr ?? ''));
          }
          fs.rmSync(lane.worktreePath, { recursive: true, force: true });
        }
      }
      // The folder is gone now; this drops the lane's entry in the repository, and no other lane's.
      if (repository) await this.git.run(repository, ['worktree', 'remove', '--force', '--force', lane.worktreePath]);
      this.store.delete(id);
      if (options.deleteBranch && repository) {
        await this.git.ok(repository, ['branch', '-D', '--quiet', lane.branchName], `The lane “${lane.title}” was removed, but Git could not delete its branch ${lane.branchName}`);
        return { result: `Removed the lane “${lane.title}” and deleted its branch ${lane.branchName}` };
      }
      return { result: `Removed the lane “${lane.title}”; its branch ${lane.branchName} is kept` };
    });
  }

  /** Merges the lane's commits into its base branch in the repository, after the route checked approval. */
  async merge(id: string): Promise<GitActionReply> {
    const known = this.existing(id);
    const key = this.store.repositoryKeyOf(id) ?? realFolder(known.repositoryPath);
    return this.perRepository.run(key, async () => {
      const lane = this.existing(id);
      if (!folderExists(lane.repositoryPath)) throw new HttpError(409, `The repository ${lane.repositoryPath} of the lane no longer exists.`);
      const baseBranch = lane.baseBranch ?? (await this.git.currentBranch(lane.repositoryPath));
      if (!baseBranch) throw new HttpError(409, `The repository ${lane.repositoryPath} is on no branch, so there is no branch to merge “${lane.title}” into.`);
      const status = await this.git.ok(lane.worktreePath, ['status', '--porcelain=v1', '-z', '--untracked-files=all'], `Git could not read the status of ${lane.branchName}`);
      const uncommitted = countStatusEntries(status);
      if (uncommitted > 0) {
        throw new HttpError(409, `${lane.branchName} has ${uncommitted} uncommitted change${uncommitted === 1 ? '' : 's'}; commit ${uncommitted === 1 ? 'it' : 'them'} first so the merge carries ${uncommitted === 1 ? 'it' : 'them'}. Nothing was changed.`);
      }
      return mergeBack({ git: this.git, lane, baseBranch });
    });
  }

  /** The lane, with its folder still there. */
  private existing(id: string): GitLane {
    const lane = this.store.get(id);
    if (!lane) throw new HttpError(404, `There is no Git lane ${id}.`);
    if (!folderExists(lane.worktreePath)) {
      throw new HttpError(409, `The folder of the lane “${lane.title}” (${lane.worktreePath}) no longer exists; it was removed outside Tellaro.`);
    }
    return lane;
  }

  async status(id: string): Promise<GitLaneStatus> {
    const lane = this.existing(id);
    const [outcome, current] = await Promise.all([
      this.git.run(lane.worktreePath, ['status', '--porcelain=v1', '-z', '--untracked-files=all']),
      this.git.currentBranch(lane.worktreePath),
    ]);
    if (outcome.code !== 0) throw new HttpError(409, withReason(`Git could not read the status of ${lane.branchName}`, outcome.stderr));
    const changedFiles = countStatusEntries(outcome.stdout);
    const branchName = current || lane.branchName;
    const setup = this.setups.state(lane.id);
    return { dirty: changedFiles > 0, changedFiles, branchName, worktreePath: lane.worktreePath, ...(setup ? { setup } : {}) };
  }

  async diff(id: string): Promise<GitLaneDiff> {
    const lane = this.existing(id);
    return laneDiff({ git: this.git, folder: lane.worktreePath, branchName: lane.branchName });
  }

  async commit(id: string, messageText: string | undefined): Promise<GitActionReply> {
    const lane = this.existing(id);
    const message = (messageText ?? '').trim() || lane.title;
    const folder = lane.worktreePath;
    // Who commits is checked first: git would otherwise fail only after staging.
    const [identified, cleanIndex] = await Promise.all([
      this.git.succeeds(folder, ['var', 'GIT_COMMITTER_IDENT']),
      this.git.succeeds(folder, ['diff', '--cached', '--quiet']),
    ]);
    if (!identified) {
      throw new HttpError(
        409,
        'Git does not know who is committing: set your name and e-mail with "git config --global user.name" and "git config --global user.email", then commit again.',
      );
    }
    const stagedBefore = !cleanIndex;
    await this.git.ok(folder, ['add', '--all'], `Git could not stage the changes of ${lane.branchName}`);
    if (await this.git.succeeds(folder, ['diff', '--cached', '--quiet'])) {
      throw new HttpError(409, `There is nothing to commit in ${lane.branchName}.`);
    }
    const committed = await this.git.run(folder, ['commit', '--quiet', '-m', message]);
    if (committed.code !== 0) {
      // Leave the index as the user had it.
      if (!stagedBefore) await this.git.run(folder, ['reset', '--quiet']);
      throw new HttpError(409, withReason(`Git could not commit in ${lane.branchName}`, committed.stderr));
    }
    const sha = (await this.git.ok(folder, ['rev-parse', '--short', 'HEAD'], 'Git could not read the new commit')).trim();
    return { result: `Committed ${sha} to ${lane.branchName}` };
  }

  async push(id: string): Promise<GitActionReply> {
    const lane = this.existing(id);
    if ((await this.git.remoteUrl(lane.worktreePath)) === undefined) {
      throw new HttpError(409, 'The repository has no remote named origin to push to; connect a GitHub repository first.');
    }
    if (!(await this.git.hasCommits(lane.worktreePath))) throw new HttpError(409, `${lane.branchName} has no commit to push.`);
    await this.git.ok(
      lane.worktreePath,
      ['push', '--quiet', '--set-upstream', 'origin', `refs/heads/${lane.branchName}:refs/heads/${lane.branchName}`],
      `Git could not push ${lane.branchName} to origin`,
      { timeoutMs: PUSH_TIMEOUT_MS },
    );
    return { result: `Pushed ${lane.branchName} to origin` };
  }

  async pullRequest(id: string): Promise<GitActionReply> {
    const lane = this.existing(id);
    const url = await this.github.createPullRequest(lane.worktreePath, {
      branch: lane.branchName,
      title: lane.title,
      body: `Work of the ${lane.workerId} lane, opened from Tellaro.`,
    });
    return { result: `Pull request opened: ${url}`, url };
  }
}

/** Entries of `git status --porcelain -z`; a rename or copy carries its old path as one more field. */
export function countStatusEntries(output: string): number {
  const fields = output.split('\0').filter(Boolean);
  let count = 0;
  for (let i = 0; i < fields.length; i++) {
    count += 1;
    if (/^[RC]/.test(fields[i])) i += 1;
  }
  return count;
}

function lstatOf(file: string): fs.Stats | undefined {
  try {
    return fs.lstatSync(file);
  } catch {
    return undefined;
  }
}

function isInside(root: string, file: string): boolean {
  const relative = path.relative(root, file);
  return relative !== '' && !relative.startsWith('..') && !path.isAbsolute(relative);
}
