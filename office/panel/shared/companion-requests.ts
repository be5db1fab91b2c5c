import type { ApprovalBody } from '@tellaro/protocol/execution-request';
import type { OfficeCommandPlan } from '@tellaro/protocol/office-commands';
import { ROUTES, executionApprovalPath } from '@tellaro/protocol/paths';
import type { OpenWorkspaceBody, PickFileReply, PickedFile, PickWorkspaceReply } from '@tellaro/protocol/pickers';
import { errorReplyText } from '../../core/error-reply';

/**
 * The panel's few companion requests. Bare /local-api paths: routing to the
 * companion in hosted mode happens below this layer.
 */
async function postLocal<T>(path: string, fallbackError: string, body?: unknown): Promise<Partial<T>> {
  const response = await fetch(path, {
    method: 'POST',
    ...(body === undefined
      ? {}
      : { headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) }),
  });
  if (!response.ok) throw new Error((await errorReplyText(response)) ?? fallbackError);
  const data = (await response.json().catch(() => null)) as Partial<T> | null;
  return data ?? {};
}

export async function pickFile(): Promise<PickedFile | undefined> {
  const data = await postLocal<PickFileReply>(ROUTES.pickFile, 'File picker failed');
  return data.file && data.file.path ? data.file : undefined;
}

export async function pickWorkspaceFolder(): Promise<string | undefined> {
  const data = await postLocal<PickWorkspaceReply>(ROUTES.pickWorkspace, 'Folder picker failed');
  return typeof data.workspacePath === 'string' && data.workspacePath ? data.workspacePath : undefined;
}

export async function openWorkspaceFolder(workspacePath: string): Promise<void> {
  const body: OpenWorkspaceBody = { workspacePath };
  await postLocal(ROUTES.openWorkspace, 'Unable to open folder', body);
}

export function errorMessage(error: unknown, fallback: string): string {
  return error instanceof Error && error.message ? error.message : fallback;
}

/** Answers a pending approval of a running execution directly, when no adapter is handed in. */
export async function postApproval(executionId: string, approvalId: string, approved: boolean): Promise<void> {
  const body: ApprovalBody = { approvalId, decision: approved ? 'approve' : 'reject' };
  await postLocal(executionApprovalPath(executionId), 'Unable to send approval', body);
}

/** Sends an office command plan; throws with the companion's sentence, or the fallback, when refused. */
export async function postOfficeCommands(plan: OfficeCommandPlan, fallbackError: string): Promise<void> {
  try {
    await postLocal(ROUTES.officeCommands, fallbackError, plan);
  } catch (error) {
    // No answer at all (fetch's TypeError) says nothing the user can act on.
    throw error instanceof TypeError ? new Error(fallbackError) : error;
  }
}
