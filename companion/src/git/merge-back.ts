import fs from 'node:fs';
import path from 'node:path';
import type { GitActionReply, GitLane } from '@tellaro/protocol/git-lanes';
import { HttpError } from '../http/errors.js';
import { parseStatus } from './diff.js';
import { withReason, type Git } from './git.js';

/** The worktrees of a repository and the branch each has checked out (`git worktree list --porcelain -z`). */
export async function worktreeBranches(git: Git, repositoryPath: string): Promise<Array<{ folder: string; branch?: string }>> {
  const output = await git.ok(repositoryPath, ['worktree', 'list', '--porcelain', '-z'], 'Git could not list the worktrees');
  const entries: Array<{ folder: string; branch?: string }> = [];
  for (const field of output.split('\0')) {
    if (field.startsWith('worktree ')) entries.push({ folder: field.slice('worktree '.length) });
    else if (field.startsWith('branch refs/heads/') && entries.length) entries[entries.length - 1].branch = field.slice('branch refs/heads/'.length);
  }
  return entries;
}

async function commitOf(git: Git, folder: string, branch: string): Promise<string> {
  const outcome = await git.run(folder, ['rev-parse', '--verify', '--quiet', `refs/heads/${branch}^{commit}`]);
  if (outcome.code !== 0) throw new HttpError(409, `The branch ${branch} no longer exists in the repository.`);
  return outcome.stdout.trim();
}

const NUL = (output: string) => output.split('\0').filter(Boolean);

/**
 * Brings a lane's commits into its base branch, in the repository itself:
 * a fast-forward when the base has not moved on, a merge commit otherwise.
 * Everything is worked out before anything changes: a conflict is found with
 * `merge-tree` (no working tree is touched) and named file by file, and
 * uncommitted changes of the folder holding the base branch that the merge
 * would have to touch stop it with a sentence. Only then is the base moved,
 * by `merge --ff-only` to the prepared commit, which keeps every other
 * uncommitted change as it was (never stashed and put back: that could
 * change them).
 */
export async function mergeBack(options: { git: Git; lane: GitLane; baseBranch: string }): Promise<GitActionReply> {
  const { git, lane, baseBranch } = options;
  const repository = lane.repositoryPath;
  const [base, tip] = await Promise.all([commitOf(git, repository, baseBranch), commitOf(git, repository, lane.branchName)]);
  const [merged, fastForward, worktrees] = await Promise.all([
    git.succeeds(repository, ['merge-base', '--is-ancestor', tip, base]),
    git.succeeds(repository, ['merge-base', '--is-ancestor', base, tip]),
    worktreeBranches(git, repository),
  ]);
  if (merged) throw new HttpError(409, `${baseBranch} already has every commit of ${lane.branchName}; there is nothing to merge.`);

  let target = tip;
  if (!fastForward) {
    const tree = await git.run(repository, ['merge-tree', '--write-tree', '--name-only', '--no-messages', base, tip]);
    const lines = tree.stdout.split('\n').filter(Boolean);
    if (tree.code === 1) {
      const files = lines.slice(1);
      throw new HttpError(
        409,
        `Merging ${lane.branchName} into ${baseBranch} would conflict in ${files.join(', ')}; nothing was changed. Resolve it in the lane (for example by merging ${baseBranch} there), commit, and merge again.`,
      );
    }
    if (tree.code !== 0 || !lines[0]) throw new HttpError(409, withReason(`Git could not merge ${lane.branchName}`, tree.stderr));
    if (!(await git.succeeds(repository, ['var', 'GIT_COMMITTER_IDENT']))) {
      throw new HttpError(409, 'Git does not know who is merging: set your name and e-mail with "git config --global user.name" and "git config --global user.email", then merge again.');
    }
    target = (
      await git.ok(
        repository,
        ['commit-tree', lines[0], '-p', base, '-p', tip, '-m', `Merge branch '${lane.branchName}' into ${baseBranch}`],
        'Git could not write the merge commit',
      )
    ).trim();
  }

  const holder = worktrees.find((entry) => entry.branch === baseBranch);
  if (!holder) {
    // No folder has the base checked out: only the branch moves, and only from where it was.
    await git.ok(repository, ['update-ref', '-m', `merge ${lane.branchName}`, `refs/heads/${baseBranch}`, target, base], `Git could not move ${baseBranch}`);
  } else {
    await refuseTouchingLocalChanges({ git, folder: holder.folder, from: base, to: target, baseBranch });
    await git.ok(holder.folder, ['merge', '--ff-only', '--no-autostash', '--quiet', target], `Git could not update ${baseBranch} in ${holder.folder}`);
  }
  const short = (await git.ok(repository, ['rev-parse', '--short', target], 'Git could not read the merge')).trim();
  return {
    result: fastForward
      ? `Fast-forwarded ${baseBranch} to ${short} with the work of ${lane.branchName}`
      : `Merged ${lane.branchName} into ${baseBranch} as ${short}`,
  };
}

/**
 * The files the merge changes against what the folder holds uncommitted:
 * changed tracked files, and anything (untracked or ignored) where the merge
 * would put a new file. Any overlap refuses the merge with the files named.
 */
async function refuseTouchingLocalChanges(options: { git: Git; folder: string; from: string; to: string; baseBranch: string }) {
  const { git, folder, from, to, baseBranch } = options;
  const [changed, added, status] = await Promise.all([
    git.ok(folder, ['diff', '--name-only', '-z', '--no-renames', from, to], 'Git could not compare the branches'),
    git.ok(folder, ['diff', '--name-only', '-z', '--no-renames', '--diff-filter=A', from, to], 'Git could not compare the branches'),
    git.ok(folder, ['status', '--porcelain=v1', '-z', '--untracked-files=no'], `Git could not read the status of ${folder}`),
  ]);
  const local = new Set(parseStatus(status).map((entry) => entry.path));
  const touched = NUL(changed).filter((file) => local.has(file));
  for (const file of NUL(added)) {
    if (!touched.includes(file) && exists(path.join(folder, file))) touched.push(file);
  }
  if (touched.length) {
    throw new HttpError(
      409,
      `${folder} has uncommitted changes to ${touched.join(', ')} that merging into ${baseBranch} would overwrite; commit or set them aside there first. Nothing was changed.`,
    );
  }
}

function exists(file: string): boolean {
  try {
    fs.lstatSync(file);
    return true;
  } catch {
    return false;
  }
}
