import { IdParams } from '@tellaro/protocol/common';
import {
  GitApprovedBody,
  GitCommitBody,
  GitConnectBody,
  GitLaneCreateBody,
  GitLaneRemoveBody,
  type GitCapabilities,
  type GitLanesReply,
} from '@tellaro/protocol/git-lanes';
import { ROUTES } from '@tellaro/protocol/paths';
import { singleLine } from '@tellaro/protocol/single-line';
import { WorkspaceQuery } from '@tellaro/protocol/workspace-tools';
import type { CompanionServer } from '../http/companion-server.js';
import { HttpError } from '../http/errors.js';
import type { LaneService } from './lanes.js';
import type { RepositoryInspector } from './repository.js';

/** Every step that writes runs only with the user's approval in the request; without it nothing happens. */
export function requireApproval(approved: boolean | undefined, what: string): void {
  if (approved !== true) throw new HttpError(403, `Tellaro needs your approval to ${what}; nothing was changed.`);
}

const SMALL_BODY = 16 * 1024;

export function gitRoutes(app: CompanionServer, services: { repository: RepositoryInspector; lanes: LaneService }): void {
  const { repository, lanes } = services;

  app.get(ROUTES.gitCapabilities, { schema: { querystring: WorkspaceQuery } }, async (request): Promise<GitCapabilities> =>
    repository.capabilities(request.query.workspacePath),
  );

  app.post(ROUTES.gitConnect, { bodyLimit: SMALL_BODY, schema: { body: GitConnectBody } }, async (request) => {
    const { workspacePath, remoteUrl, approved } = request.body;
    requireApproval(approved, remoteUrl.trim() ? 'connect this project to a remote repository' : 'initialise Git in this project');
    return repository.connect(workspacePath, remoteUrl);
  });

  app.get(ROUTES.gitLanes, async (): Promise<GitLanesReply> => ({ lanes: lanes.list() }));

  app.post(ROUTES.gitLanes, { bodyLimit: SMALL_BODY, schema: { body: GitLaneCreateBody } }, async (request, reply) => {
    requireApproval(request.body.approved, 'create a Git worktree lane');
    // The title names a branch and becomes a commit message: one line, no control characters.
    const lane = await lanes.create({ ...request.body, title: singleLine(request.body.title) });
    return reply.code(201).send(lane);
  });

  app.get(ROUTES.gitLane, { schema: { params: IdParams } }, async (request) => lanes.status(request.params.id));

  app.get(ROUTES.gitLaneDiff, { schema: { params: IdParams } }, async (request) => lanes.diff(request.params.id));

  app.post(ROUTES.gitLaneCommit, { bodyLimit: SMALL_BODY, schema: { params: IdParams, body: GitCommitBody } }, async (request) => {
    requireApproval(request.body.approved, 'commit in this lane');
    return lanes.commit(request.params.id, request.body.message);
  });

  app.post(ROUTES.gitLanePush, { bodyLimit: SMALL_BODY, schema: { params: IdParams, body: GitApprovedBody } }, async (request) => {
    requireApproval(request.body.approved, 'push this lane');
    return lanes.push(request.params.id);
  });

  app.post(
    ROUTES.gitLanePullRequest,
    { bodyLimit: SMALL_BODY, schema: { params: IdParams, body: GitApprovedBody } },
    async (request) => {
      requireApproval(request.body.approved, 'open a pull request for this lane');
      return lanes.pullRequest(request.params.id);
    },
  );

  app.post(ROUTES.gitLaneMerge, { bodyLimit: SMALL_BODY, schema: { params: IdParams, body: GitApprovedBody } }, async (request) => {
    requireApproval(request.body.approved, 'merge this lane into its base branch');
    return lanes.merge(request.params.id);
  });

  app.get(ROUTES.gitLaneRemove, { schema: { params: IdParams } }, async (request) => lanes.removal(request.params.id));

  app.post(ROUTES.gitLaneRemove, { bodyLimit: SMALL_BODY, schema: { params: IdParams, body: GitLaneRemoveBody } }, async (request) => {
    requireApproval(request.body.approved, 'remove this lane');
    return lanes.remove(request.params.id, { deleteBranch: request.body.deleteBranch === true });
  });

  app.post(ROUTES.gitLaneSetup, { bodyLimit: SMALL_BODY, schema: { params: IdParams, body: GitApprovedBody } }, async (request) => {
    requireApproval(request.body.approved, "run this repository's setup script");
    return lanes.runSetup(request.params.id);
  });
}
