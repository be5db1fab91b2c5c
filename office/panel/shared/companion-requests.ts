/**
 * The panel's few companion requests. Bare /local-api paths: routing to the
 * companion in hosted mode happens below this layer.
 */
async function postLocal<T>(path: string, fallbackError: string, body?: unknown): Promise<T> {
  const response = await fetch(path, {
    method: 'POST',
    ...(body === undefined
      ? {}
      : { headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) }),
  });
  const data = (await response.json().catch(() => ({}))) as Record<string, unknown>;
  if (!response.ok) {
    throw new Error(typeof data.error === 'string' && data.error ? data.error : fallbackError);
  }
  return data as T;
}

export interface PickedFile {
  name: string;
  path: string;
  size?: number;
}

export async function pickFile(): Promise<PickedFile | undefined> {
  const data = await postLocal<{ file?: PickedFile }>('/local-api/pick-file', 'File picker failed');
  return data.file && data.file.path ? data.file : undefined;
}

export async function pickWorkspaceFolder(): Promise<string | undefined> {
  const data = await postLocal<{ workspacePath?: string }>('/local-api/pick-workspace', 'Folder picker failed');
  return typeof data.workspacePath === 'string' && data.workspacePath ? data.workspacePath : undefined;
}

export async function openWorkspaceFolder(workspacePath: string): Promise<void> {
  await postLocal('/local-api/open-workspace', 'Unable to open folder', { workspacePath });
}

export function errorMessage(error: unknown, fallback: string): string {
  return error instanceof Error && error.message ? error.message : fallback;
}

/** Answers a pending approval of a running execution directly, when no adapter is handed in. */
export async function postApproval(executionId: string, approvalId: string, approved: boolean): Promise<void> {
  await postLocal(`/local-api/executions/${encodeURIComponent(executionId)}/approval`, 'Unable to send approval', {
    approvalId,
    decision: approved ? 'approve' : 'reject',
  });
}
