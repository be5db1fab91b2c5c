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
});
export type GitLane = Static<typeof GitLane>;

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
