import type { Static } from 'typebox';
import { Type } from './type.js';
import { OfficeId } from './workspace-tools.js';

const FolderPath = Type.String({ minLength: 1, maxLength: 4096 });
/**
 * Every step that writes (init, connect, lane, commit, push, pull request)
 * carries the user's approval. Left optional in the schema so that a missing
 * approval is answered 403 with a sentence, not as a malformed body.
 */
const Approved = Type.Optional(Type.Boolean());

/** GET /local-api/git/capabilities. */
export const GitCapabilities = Type.Object({
  /** Absent when the folder is no Git repository. */
  repository: Type.Optional(
    Type.Object({
      /** The repository's top folder. */
      path: Type.String(),
      branch: Type.Optional(Type.String()),
      /** The origin remote, with any credentials in it left out. */
      remoteUrl: Type.Optional(Type.String()),
      /** False until the first commit: lanes branch from one. */
      hasCommits: Type.Boolean(),
    }),
  ),
  runtime: Type.Optional(Type.Object({ name: Type.String() })),
  github: Type.Optional(Type.Object({ available: Type.Boolean(), reason: Type.Optional(Type.String()) })),
});
export type GitCapabilities = Static<typeof GitCapabilities>;

/** A lane: a worktree of the repository on a branch of its own, for one worker. */
export const GitLane = Type.Object({
  id: Type.String(),
  repositoryPath: Type.String(),
  worktreePath: Type.String(),
  branchName: Type.String(),
  title: Type.String(),
  workerId: Type.String(),
  createdAt: Type.String(),
  /** The branch the lane was made from, which "Merge into …" brings its work back to. */
  baseBranch: Type.Optional(Type.String()),
});
export type GitLane = Static<typeof GitLane>;

/**
 * The repository's own setup script (`.tellaro/setup.sh`), run in a new lane
 * once the user has approved that script for the repository. `approval`:
 * the script is new or changed since it was last approved, and waits.
 */
export const GitLaneSetup = Type.Object({
  state: Type.Union([
    Type.Literal('approval'),
    Type.Literal('running'),
    Type.Literal('succeeded'),
    Type.Literal('failed'),
  ]),
  script: Type.String(),
  /** The last part of what the script printed, standard output and error together. */
  output: Type.String(),
  /** Why it failed, as a sentence (exit code, time limit). */
  error: Type.Optional(Type.String()),
});
export type GitLaneSetup = Static<typeof GitLaneSetup>;

/** The answer of POST /local-api/git/worktrees: the new lane, what was copied into it, and its setup. */
export const GitLaneCreated = Type.Object({
  ...GitLane.properties,
  /** Ignored files named by `.worktreeinclude`, copied from the repository. */
  copiedFiles: Type.Array(Type.String()),
  setup: Type.Optional(GitLaneSetup),
});
export type GitLaneCreated = Static<typeof GitLaneCreated>;

/** GET /local-api/git/worktrees. */
export const GitLanesReply = Type.Object({ lanes: Type.Array(GitLane) });
export type GitLanesReply = Static<typeof GitLanesReply>;

/** POST /local-api/git/connect: initialise Git when needed, then set origin (empty: initialise only). */
export const GitConnectBody = Type.Object({
  workspacePath: FolderPath,
  remoteUrl: Type.String({ maxLength: 2048 }),
  approved: Approved,
});
export type GitConnectBody = Static<typeof GitConnectBody>;
export const GitConnectReply = Type.Object({
  remoteUrl: Type.String(),
  initialized: Type.Boolean(),
  branch: Type.Optional(Type.String()),
});
export type GitConnectReply = Static<typeof GitConnectReply>;

/** POST /local-api/git/worktrees. */
export const GitLaneCreateBody = Type.Object({
  repositoryPath: FolderPath,
  workerId: OfficeId,
  title: Type.String({ minLength: 1, maxLength: 200 }),
  approved: Approved,
});
export type GitLaneCreateBody = Static<typeof GitLaneCreateBody>;

/** GET /local-api/git/worktrees/:id. */
export const GitLaneStatus = Type.Object({
  dirty: Type.Boolean(),
  changedFiles: Type.Number(),
  branchName: Type.String(),
  worktreePath: Type.String(),
  setup: Type.Optional(GitLaneSetup),
});
export type GitLaneStatus = Static<typeof GitLaneStatus>;

/** One changed file of a lane. `status`: added, modified, deleted, renamed or untracked. */
export const GitChangedFile = Type.Object({
  path: Type.String(),
  status: Type.String(),
  binary: Type.Boolean(),
  additions: Type.Optional(Type.Number()),
  deletions: Type.Optional(Type.Number()),
});
export type GitChangedFile = Static<typeof GitChangedFile>;

/** GET /local-api/git/worktrees/:id/diff: staged, unstaged and new files against the lane's last commit. */
export const GitLaneDiff = Type.Object({
  branchName: Type.String(),
  files: Type.Array(GitChangedFile),
  /** A unified diff; binary files appear by name only. */
  diff: Type.String(),
  truncated: Type.Boolean(),
  /** Why the diff is shorter than the change, when it is. */
  note: Type.Optional(Type.String()),
});
export type GitLaneDiff = Static<typeof GitLaneDiff>;

/** POST /local-api/git/worktrees/:id/commit. */
export const GitCommitBody = Type.Object({ approved: Approved, message: Type.Optional(Type.String({ maxLength: 10_000 })) });
export type GitCommitBody = Static<typeof GitCommitBody>;

/** POST /local-api/git/worktrees/:id/push and /pull-request. */
export const GitApprovedBody = Type.Object({ approved: Approved });
export type GitApprovedBody = Static<typeof GitApprovedBody>;

/** The answer of commit, push and pull request: a sentence for the user. */
export const GitActionReply = Type.Object({ result: Type.String(), url: Type.Optional(Type.String()) });
export type GitActionReply = Static<typeof GitActionReply>;

/** GET /local-api/git/worktrees/:id/remove: what removing the lane would lose, for its confirmation. */
export const GitLaneRemoval = Type.Object({
  title: Type.String(),
  branchName: Type.String(),
  baseBranch: Type.String(),
  /** False when the folder was deleted outside Tellaro: removing then only forgets the lane. */
  folderExists: Type.Boolean(),
  /** Uncommitted changes (new files included) the folder holds; they are deleted with it. */
  uncommittedChanges: Type.Number(),
  /** Commits of the branch not in the base branch: lost only if the branch is deleted too. */
  unmergedCommits: Type.Number(),
});
export type GitLaneRemoval = Static<typeof GitLaneRemoval>;

/** POST /local-api/git/worktrees/:id/remove: the branch is kept unless `deleteBranch` is true. */
export const GitLaneRemoveBody = Type.Object({ approved: Approved, deleteBranch: Type.Optional(Type.Boolean()) });
export type GitLaneRemoveBody = Static<typeof GitLaneRemoveBody>;
