import { createHash, randomUUID } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import type { GitActionReply, GitLane, GitLaneDiff, GitLaneStatus } from '@tellaro/protocol/git-lanes';
import { HttpError } from '../http/errors.js';
import { firstFree, laneBranchBase, slug } from './branch-name.js';
import { laneDiff } from './diff.js';
import { existingFolder, folderExists, realFolder } from './folders.js';
import { withReason, type Git } from './git.js';
import type { GitHubCli } from './github-cli.js';
import type { LaneStore } from './lane-store.js';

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

  constructor(options: { git: Git; github: GitHubCli; store: LaneStore; lanesRoot: string }) {
    this.git = options.git;
    this.github = options.github;
    this.store = options.store;
    this.lanesRoot = options.lanesRoot;
  }

  list(): GitLane[] {
    return this.store.all();
  }

  /** The managed folder of one repository: its name and a hash of its real path, so two repositories never share it. */
  managedFolder(repositoryKey: string): string {
    const hash = createHash('sha256').update(repositoryKey).digest('hex').slice(0, 10);
    return path.join(this.lanesRoot, `${slug(path.basename(repositoryKey), 40) || 'repository'}-${hash}`);
  }

  async create(request: { repositoryPath: string; workerId: string; title: string }): Promise<GitLane> {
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
    if (!(await this.git.hasCommits(repositoryPath))) {
      throw new HttpError(409, `The repository ${repositoryPath} has no commit yet; commit once so a lane can branch from it.`);
    }

    const managed = this.managedFolder(key);
    const branchName = await firstFree(laneBranchBase(request.workerId, title), async (candidate) => {
      const folder = path.join(managed, candidate.replace(/\//g, '--'));
      return fs.existsSync(folder) || (await this.git.succeeds(repositoryPath, ['show-ref', '--verify', '--quiet', `refs/heads/${candidate}`]));
    });
    const worktreePath = path.join(managed, branchName.replace(/\//g, '--'));
    fs.mkdirSync(managed, { recursive: true });

    const added = await this.git.run(repositoryPath, ['worktree', 'add', '--quiet', '-b', branchName, worktreePath, 'HEAD']);
    const lane: GitLane = {
      id: randomUUID(),
      repositoryPath,
      worktreePath,
      branchName,
      title,
      workerId: request.workerId,
      createdAt: new Date().toISOString(),
    };
    try {
      if (added.code !== 0) throw new HttpError(409, withReason('Git could not create the lane', added.stderr));
      this.store.insert(lane, key);
    } catch (error) {
      await this.undoWorktree(repositoryPath, worktreePath, branchName);
      throw error;
    }
    return lane;
  }

  /** A failed lane leaves nothing: no folder, no worktree entry, no branch. */
  private async undoWorktree(repositoryPath: string, worktreePath: string, branchName: string): Promise<void> {
    fs.rmSync(worktreePath, { recursive: true, force: true });
    await this.git.run(repositoryPath, ['worktree', 'prune']);
    await this.git.run(repositoryPath, ['branch', '-D', branchName]);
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
    return { dirty: changedFiles > 0, changedFiles, branchName, worktreePath: lane.worktreePath };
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
