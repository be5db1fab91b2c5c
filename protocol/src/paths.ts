/**
 * The companion's local API paths. Route patterns (`:id`) are what the
 * companion registers; the functions build the URL a client calls.
 */
export const LOCAL_API_PREFIX = '/local-api';

export const ROUTES = {
  executions: '/local-api/executions',
  executionApproval: '/local-api/executions/:id/approval',
  officeEvents: '/local-api/office-events',
  captures: '/local-api/captures',
  capturesPending: '/local-api/captures/pending',
  capture: '/local-api/captures/:id',
  captureResult: '/local-api/captures/:id/result',
  captureFail: '/local-api/captures/:id/fail',
  pickFile: '/local-api/pick-file',
  pickWorkspace: '/local-api/pick-workspace',
  openWorkspace: '/local-api/open-workspace',
  tunnelStop: '/local-api/tunnel/stop',
  tunnelStatus: '/local-api/tunnel/status',
  tunnelConfigure: '/local-api/tunnel/configure',
  tunnelPause: '/local-api/tunnel/pause',
  tunnelResume: '/local-api/tunnel/resume',
  tunnelTest: '/local-api/tunnel/test',
  toolCredentials: '/local-api/integrations/connections',
  toolCredentialRevoke: '/local-api/integrations/connections/revoke',
  health: '/local-api/health',
  companionProof: '/local-api/companion-proof',
  notices: '/local-api/notices',
  defaultWorkspace: '/local-api/workspace/default',
  codexAccount: '/local-api/codex/account',
  codexLogin: '/local-api/codex/login',
  codexLoginStatus: '/local-api/codex/login/:id',
  codexLoginCancel: '/local-api/codex/login/:id/cancel',
  codexLogout: '/local-api/codex/logout',
  workspaceTools: '/local-api/workspace-tools',
  mcpDiscover: '/local-api/mcp/discover',
  mcpInstall: '/local-api/mcp/install',
  gitCapabilities: '/local-api/git/capabilities',
  gitConnect: '/local-api/git/connect',
  gitLanes: '/local-api/git/worktrees',
  gitLane: '/local-api/git/worktrees/:id',
  gitLaneDiff: '/local-api/git/worktrees/:id/diff',
  gitLaneCommit: '/local-api/git/worktrees/:id/commit',
  gitLanePush: '/local-api/git/worktrees/:id/push',
  gitLanePullRequest: '/local-api/git/worktrees/:id/pull-request',
  gitLaneMerge: '/local-api/git/worktrees/:id/merge',
  gitLaneRemove: '/local-api/git/worktrees/:id/remove',
  gitLaneSetup: '/local-api/git/worktrees/:id/setup',
  campaigns: '/local-api/campaigns',
  campaignState: '/local-api/campaigns/state',
  campaignMilestones: '/local-api/campaigns/milestones',
  campaignTick: '/local-api/campaigns/:id/tick',
  campaignCancel: '/local-api/campaigns/:id/cancel',
  campaignMigrate: '/local-api/campaigns/migrate-ferrowind',
  campaignOperationApprove: '/local-api/campaign-operations/:id/approve',
  campaignOperationReject: '/local-api/campaign-operations/:id/reject',
  campaignOperationEdit: '/local-api/campaign-operations/:id/edit',
  campaignOperationDraft: '/local-api/campaign-operations/:id/draft',
  campaignOperationRegenerate: '/local-api/campaign-operations/:id/regenerate',
  campaignOperationDeliver: '/local-api/campaign-operations/:id/deliver',
  campaignOperationResult: '/local-api/campaigns/operations/:id/result',
  campaignOperations: '/local-api/campaigns/operations',
  campaignOperation: '/local-api/campaigns/operations/:id',
  webhookConnectors: '/local-api/connectors/webhooks',
  webhookConnectorTest: '/local-api/connectors/webhooks/test',
  officeCommands: '/local-api/office/commands',
  officeCommandsState: '/local-api/office/commands/state',
  officeCommandsUndo: '/local-api/office/commands/undo',
  officeRuntimes: '/local-api/office/runtimes',
  officeRoster: '/local-api/office/roster',
} as const;

const segment = (id: string) => encodeURIComponent(id);

export const executionApprovalPath = (executionId: string) => `/local-api/executions/${segment(executionId)}/approval`;
export const capturePath = (captureId: string) => `/local-api/captures/${segment(captureId)}`;
export const captureResultPath = (captureId: string) => `${capturePath(captureId)}/result`;
export const captureFailPath = (captureId: string) => `${capturePath(captureId)}/fail`;

export const gitLanePath = (laneId: string) => `/local-api/git/worktrees/${segment(laneId)}`;
export type GitLaneAction = 'diff' | 'commit' | 'push' | 'pull-request' | 'merge' | 'remove' | 'setup';
export const gitLaneActionPath = (laneId: string, action: GitLaneAction) => `${gitLanePath(laneId)}/${action}`;
/** A GET path whose query carries a workspace folder. */
export const withWorkspaceQuery = (route: string, workspacePath: string) =>
  `${route}?workspacePath=${encodeURIComponent(workspacePath)}`;
export const campaignActionPath = (campaignId: string, action: 'tick' | 'cancel') => `/local-api/campaigns/${segment(campaignId)}/${action}`;
export const campaignOperationPath = (
  operationId: string,
  action: 'draft' | 'edit' | 'approve' | 'reject' | 'regenerate' | 'deliver',
) => `/local-api/campaign-operations/${segment(operationId)}/${action}`;

export const campaignOperationResultPath = (operationId: string) => `/local-api/campaigns/operations/${segment(operationId)}/result`;
export const campaignOperationReadPath = (operationId: string) => `/local-api/campaigns/operations/${segment(operationId)}`;
export const workerCampaignOperationsPath = (workerId: string, limit?: number) =>
  `/local-api/campaigns/operations?workerId=${encodeURIComponent(workerId)}${limit === undefined ? '' : `&limit=${limit}`}`;

export function isLocalApiPath(pathname: string): boolean {
  return pathname === LOCAL_API_PREFIX || pathname.startsWith(`${LOCAL_API_PREFIX}/`);
}

export const codexLoginPath = (id: string) => `/local-api/codex/login/${encodeURIComponent(id)}`;
