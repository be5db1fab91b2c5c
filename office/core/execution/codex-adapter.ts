import { CAPABILITIES } from '@tellaro/protocol/capabilities';
import type { ExecutionEvent } from '@tellaro/protocol/execution-events';
import type { ApprovalBody, ExecutionRequestBody } from '@tellaro/protocol/execution-request';
import { ROUTES, executionApprovalPath } from '@tellaro/protocol/paths';
import { errorReplyText } from '../error-reply';
import type { ExecutionAdapter, ExecutionRequest } from './execution-types';
import { readJsonLines } from './json-lines';

export const CODEX_ADAPTER_ID = 'codex-local';
const UNAVAILABLE = 'Local Codex companion is unavailable';
const APPROVAL_FAILED = 'Unable to send approval';
const COMPANION_LOST = 'The Tellaro companion stopped answering while this task ran.';

/** A run that ended because the companion went away, not because its work failed. */
export class CompanionLostError extends Error {
  readonly companionLost = true;
}

type Fetch = typeof fetch;

/**
 * Runs tasks through the companion's executions endpoint and reads its
 * line-streamed progress. Bare "/local-api" paths rely on the hosted fetch
 * wrapper (or the page's own origin in the browser).
 */
export class CodexAdapter implements ExecutionAdapter {
  readonly id = CODEX_ADAPTER_ID;
  readonly name = 'Codex';
  readonly capabilities: readonly string[] = [...CAPABILITIES];

  // Looked up at call time so the hosted fetch wrapper is always the one used.
  constructor(private readonly http: Fetch = (input, init) => globalThis.fetch(input, init)) {}

  async *execute(request: ExecutionRequest): AsyncGenerator<ExecutionEvent> {
    let response: Response;
    try {
      response = await this.http(ROUTES.executions, {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify(requestBody(request)),
        signal: request.signal,
      });
    } catch (error) {
      if (request.signal?.aborted) throw error;
      throw new CompanionLostError(error instanceof Error && error.message ? error.message : UNAVAILABLE);
    }
    if (!response.ok || !response.body) throw new Error((await errorReplyText(response)) ?? UNAVAILABLE);
    let failed = false;
    try {
      for await (const event of readJsonLines(response.body)) {
        if (event.type === 'error') {
          failed = true;
          throw new Error(event.message);
        }
        yield event;
      }
    } catch (error) {
      // A stream that breaks off (not a line it could not read) lost its companion mid-run.
      if (failed || error instanceof SyntaxError || request.signal?.aborted) throw error;
      throw new CompanionLostError(COMPANION_LOST);
    }
  }

  async approve(executionId: string, approvalId: string, approved: boolean): Promise<void> {
    const body: ApprovalBody = { approvalId, decision: approved ? 'approve' : 'reject' };
    const response = await this.http(executionApprovalPath(executionId), {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify(body),
    });
    if (!response.ok) throw new Error((await errorReplyText(response)) ?? APPROVAL_FAILED);
  }
}

function requestBody({ executionId, workerId, task, capability }: ExecutionRequest): ExecutionRequestBody {
  const body: ExecutionRequestBody = {
    executionId,
    taskId: task.id,
    workerId,
    title: task.title,
    description: task.description,
    taskType: task.type,
    capability,
  };
  if (task.workspacePath) body.workspacePath = task.workspacePath;
  if (task.contextItems) body.contextItems = task.contextItems;
  if (task.continuesExecutionId) body.continuesExecutionId = task.continuesExecutionId;
  if (task.resultFormat) body.resultFormat = task.resultFormat;
  return body;
}
