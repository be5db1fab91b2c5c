import type {
  GitActionReply,
  GitCapabilities,
  GitConnectReply,
  GitLane,
  GitLaneCreated,
  GitLaneDiff,
  GitLaneRemoval,
  GitLaneSetup,
  GitLanesReply,
  GitLaneStatus,
} from '@tellaro/protocol/git-lanes';
import { gitLaneActionPath, gitLanePath, ROUTES, withWorkspaceQuery, type GitLaneAction } from '@tellaro/protocol/paths';
import type { DiscoveredMcpServer, McpDiscoverReply, WorkspaceToolBody, WorkspaceToolState } from '@tellaro/protocol/workspace-tools';
import { errorReplyText } from '../../core/error-reply';

/** A companion that answered with an error status (as opposed to one that could not be reached). */
export class CompanionRefusal extends Error {}

async function send<T>(path: string, fallback: string, init?: { method: 'POST'; body: unknown }): Promise<T> {
  const response = await fetch(
    path,
    init ? { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(init.body) } : undefined,
  );
  if (!response.ok) throw new CompanionRefusal((await errorReplyText(response)) ?? fallback);
  return (await response.json()) as T;
}

const post = <T>(path: string, fallback: string, body: unknown) => send<T>(path, fallback, { method: 'POST', body });

export const RETRY_WAITS_MS = [350, 700, 1050];

/**
 * GET of the workspace tools, tried up to four times while the companion
 * cannot be reached at all (it may still be starting); any answer, an error
 * status too, ends the attempts.
 */
export async function loadWorkspaceTools(
  workspacePath: string,
  wait: (ms: number) => Promise<void> = (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
): Promise<WorkspaceToolState> {
  let last: unknown;
  for (let attempt = 0; attempt < 4; attempt++) {
    try {
      return await send<WorkspaceToolState>(withWorkspaceQuery(ROUTES.workspaceTools, workspacePath), 'Unable to load software');
    } catch (error) {
      if (error instanceof CompanionRefusal) throw error;
      last = error;
      if (attempt < RETRY_WAITS_MS.length) await wait(RETRY_WAITS_MS[attempt]);
    }
  }
  throw last instanceof Error && last.message ? last : new Error('The local companion is still starting');
}

export const saveWorkspaceTool = (body: WorkspaceToolBody) =>
  post<WorkspaceToolState>(ROUTES.workspaceTools, 'Unable to update workstation', body);

export async function discoverMcp(workspacePath: string): Promise<DiscoveredMcpServer[]> {
  const reply = await send<Partial<McpDiscoverReply>>(withWorkspaceQuery(ROUTES.mcpDiscover, workspacePath), 'Discovery failed');
  return reply.servers ?? [];
}

export const installMcp = (body: Record<string, unknown>) => post<WorkspaceToolState>(ROUTES.mcpInstall, 'Installation failed', body);

export const gitCapabilities = (workspacePath: string) =>
  send<GitCapabilities>(withWorkspaceQuery(ROUTES.gitCapabilities, workspacePath), 'Git inspection failed');

/** The lanes; the answer's status is not looked at, only its list. */
export async function gitLanes(): Promise<GitLane[]> {
  const response = await fetch(ROUTES.gitLanes);
  const body = (await response.json().catch(() => null)) as Partial<GitLanesReply> | null;
  return body?.lanes ?? [];
}

export const connectGit = (workspacePath: string, remoteUrl: string) =>
  post<GitConnectReply>(ROUTES.gitConnect, 'Repository connection failed', { workspacePath, remoteUrl, approved: true });

export const createLane = (repositoryPath: string, workerId: string, title: string) =>
  post<Partial<GitLaneCreated> & GitLane>(ROUTES.gitLanes, 'Unable to create lane', { repositoryPath, workerId, title, approved: true });

export const laneStatus = (laneId: string) => send<GitLaneStatus>(gitLanePath(laneId), 'Unable to read status');
export const laneDiff = (laneId: string) => send<GitLaneDiff>(gitLaneActionPath(laneId, 'diff'), 'Unable to review changes');

export function laneAction(laneId: string, action: Exclude<GitLaneAction, 'diff'>, message?: string): Promise<Partial<GitActionReply>> {
  const body = action === 'commit' ? { approved: true, message } : { approved: true };
  return post<Partial<GitActionReply>>(gitLaneActionPath(laneId, action), `Unable to ${action}`, body);
}

export const laneRemoval = (laneId: string) => send<GitLaneRemoval>(gitLaneActionPath(laneId, 'remove'), 'Unable to read the lane');

export const removeLane = (laneId: string, deleteBranch: boolean) =>
  post<Partial<GitActionReply>>(gitLaneActionPath(laneId, 'remove'), 'Unable to remove the lane', { approved: true, deleteBranch });

export const mergeLane = (laneId: string) => post<Partial<GitActionReply>>(gitLaneActionPath(laneId, 'merge'), 'Unable to merge', { approved: true });

export const runLaneSetup = (laneId: string) => post<GitLaneSetup>(gitLaneActionPath(laneId, 'setup'), 'Unable to run the setup script', { approved: true });
