import { randomUUID } from 'node:crypto';
import type {
  ApplyPatchApprovalResponse,
  ExecCommandApprovalResponse,
  ServerRequest,
} from '../codex/protocol/index.js';
import type {
  CommandExecutionRequestApprovalResponse,
  FileChangeRequestApprovalResponse,
  GrantedPermissionProfile,
  McpServerElicitationRequestResponse,
  PermissionsRequestApprovalResponse,
  RequestPermissionProfile,
} from '../codex/protocol/v2/index.js';

/** Codex's requests that ask the user to allow something. */
export type ApprovalRequest = Extract<
  ServerRequest,
  {
    method:
      | 'item/commandExecution/requestApproval'
      | 'item/fileChange/requestApproval'
      | 'item/permissions/requestApproval'
      | 'mcpServer/elicitation/request'
      | 'execCommandApproval'
      | 'applyPatchApproval';
  }
>;

/** A question Codex asked over JSON-RPC that the user answers through the approval endpoint. */
export interface PendingApproval {
  approvalId: string;
  request: ApprovalRequest;
  state: 'pending' | 'answered' | 'closed';
}

const quoteCommand = (command: string | readonly string[] | null | undefined) => {
  const text = Array.isArray(command) ? command.join(' ') : String(command ?? '');
  const match = /^\/bin\/(?:ba|z)?sh -l?c '([\s\S]*)'$/.exec(text);
  return match ? match[1] : text;
};

/** A readable sentence for the approval request, shown as the worker's activity. */
export function approvalMessage(request: ApprovalRequest): string {
  const because = (reason: string | null | undefined) => (reason ? ` Reason: ${reason}` : '');
  switch (request.method) {
    case 'item/commandExecution/requestApproval':
    case 'execCommandApproval':
      return `Codex asks to run "${quoteCommand(request.params.command)}" outside its sandbox.${because(request.params.reason)}`;
    case 'item/fileChange/requestApproval':
    case 'applyPatchApproval': {
      const root = request.params.grantRoot;
      return `Codex asks to change files${root ? ` under ${root}` : ''}.${because(request.params.reason)}`;
    }
    case 'item/permissions/requestApproval':
      return `Codex asks for more permissions.${because(request.params.reason)}`;
    case 'mcpServer/elicitation/request':
      return `${request.params.serverName || 'An MCP server'} asks: ${request.params.message || 'approve the tool call?'}`;
    default:
      request satisfies never;
      return 'Codex asks for approval.';
  }
}

type ApprovalResult =
  | CommandExecutionRequestApprovalResponse
  | FileChangeRequestApprovalResponse
  | ExecCommandApprovalResponse
  | ApplyPatchApprovalResponse
  | PermissionsRequestApprovalResponse
  | McpServerElicitationRequestResponse;

/** The JSON-RPC result that carries the user's decision back to Codex. */
export function approvalResponse(request: ApprovalRequest, approved: boolean): ApprovalResult {
  switch (request.method) {
    case 'item/commandExecution/requestApproval':
    case 'item/fileChange/requestApproval':
      return { decision: approved ? 'accept' : 'decline' };
    case 'execCommandApproval':
    case 'applyPatchApproval':
      return { decision: approved ? 'approved' : { denied: { rejection: 'The user rejected this action.' } } };
    case 'item/permissions/requestApproval':
      return { permissions: approved ? granted(request.params.permissions) : {}, scope: 'turn' };
    case 'mcpServer/elicitation/request':
      return approved ? { action: 'accept', content: {}, _meta: null } : { action: 'decline', content: null, _meta: null };
    default:
      request satisfies never;
      return { decision: approved ? 'accept' : 'decline' };
  }
}

/** Everything asked for, as a grant (the request names a missing part null, a grant leaves it out). */
function granted(requested: RequestPermissionProfile): GrantedPermissionProfile {
  return {
    ...(requested.network ? { network: requested.network } : {}),
    ...(requested.fileSystem ? { fileSystem: requested.fileSystem } : {}),
  };
}

export function newApproval(request: ApprovalRequest): PendingApproval {
  return { approvalId: randomUUID(), request, state: 'pending' };
}
