import { randomUUID } from 'node:crypto';

/** A question Codex asked over JSON-RPC that the user answers through the approval endpoint. */
export interface PendingApproval {
  approvalId: string;
  rpcId: number | string;
  method: string;
  params: any;
  state: 'pending' | 'answered' | 'closed';
}

const APPROVAL_METHODS = new Set([
  'item/commandExecution/requestApproval',
  'item/fileChange/requestApproval',
  'item/permissions/requestApproval',
  'mcpServer/elicitation/request',
  'execCommandApproval',
  'applyPatchApproval',
]);

export function isApprovalRequest(method: string): boolean {
  return APPROVAL_METHODS.has(method);
}

const quoteCommand = (command: unknown) => {
  const text = Array.isArray(command) ? command.join(' ') : String(command ?? '');
  const match = /^\/bin\/(?:ba|z)?sh -l?c '([\s\S]*)'$/.exec(text);
  return match ? match[1] : text;
};

/** A readable sentence for the approval request, shown as the worker's activity. */
export function approvalMessage(method: string, params: any): string {
  const reason = params?.reason ? ` Reason: ${params.reason}` : '';
  switch (method) {
    case 'item/commandExecution/requestApproval':
    case 'execCommandApproval':
      return `Codex asks to run "${quoteCommand(params?.command)}" outside its sandbox.${reason}`;
    case 'item/fileChange/requestApproval':
    case 'applyPatchApproval':
      return `Codex asks to change files${params?.grantRoot ? ` under ${params.grantRoot}` : ''}.${reason}`;
    case 'item/permissions/requestApproval':
      return `Codex asks for more permissions.${reason}`;
    case 'mcpServer/elicitation/request':
      return `${params?.serverName ?? 'An MCP server'} asks: ${params?.message ?? 'approve the tool call?'}`;
  }
  return `Codex asks for approval.${reason}`;
}

/** The JSON-RPC result that carries the user's decision back to Codex. */
export function approvalResponse(method: string, params: any, approved: boolean): unknown {
  switch (method) {
    case 'item/commandExecution/requestApproval':
    case 'item/fileChange/requestApproval':
      return { decision: approved ? 'accept' : 'decline' };
    case 'execCommandApproval':
    case 'applyPatchApproval':
      return { decision: approved ? 'approved' : { denied: { rejection: 'The user rejected this action.' } } };
    case 'item/permissions/requestApproval':
      return approved
        ? { permissions: stripNulls(params?.permissions ?? {}), scope: 'turn' }
        : { permissions: {}, scope: 'turn' };
    case 'mcpServer/elicitation/request':
      return approved ? { action: 'accept', content: {}, _meta: null } : { action: 'decline', content: null, _meta: null };
  }
  return { decision: approved ? 'accept' : 'decline' };
}

function stripNulls(value: Record<string, unknown>): Record<string, unknown> {
  return Object.fromEntries(Object.entries(value).filter(([, v]) => v !== null && v !== undefined));
}

export function newApproval(rpcId: number | string, method: string, params: any): PendingApproval {
  return { approvalId: randomUUID(), rpcId, method, params, state: 'pending' };
}
