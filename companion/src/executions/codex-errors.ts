import type { CodexErrorInfo, TurnError } from '../codex/protocol/v2/index.js';

/** The part of Codex's turn error that we read; older and newer Codex versions may leave fields out. */
export type TurnErrorLike = Partial<Pick<TurnError, 'message' | 'codexErrorInfo' | 'additionalDetails'>>;

/** The variant name of the error info ("unauthorized", "httpConnectionFailed", …) and its HTTP status if any. */
function errorKind(info: CodexErrorInfo | null | undefined): { kind: string; httpStatus?: number } {
  if (typeof info === 'string') return { kind: info };
  if (!info || typeof info !== 'object') return { kind: '' };
  const [kind = '', detail] = Object.entries(info)[0] ?? [];
  const status = typeof detail === 'object' && detail !== null && 'httpStatusCode' in detail ? detail.httpStatusCode : undefined;
  return typeof status === 'number' ? { kind, httpStatus: status } : { kind };
}

/**
 * The message of a model's JSON error body (`{"error":{"message":…}}`, or `{"message":…}`), which
 * Codex passes on as its own message; undefined when the text is not such a body.
 */
function modelErrorMessage(text: string): string | undefined {
  const start = text.indexOf('{');
  if (start < 0) return undefined;
  try {
    const body = JSON.parse(text.slice(start)) as { error?: { message?: unknown } | string; message?: unknown } | null;
    const inner = typeof body?.error === 'object' ? body.error?.message : body?.error;
    const message = typeof inner === 'string' ? inner : body?.message;
    return typeof message === 'string' && message.trim() ? message.trim() : undefined;
  } catch {
    return undefined;
  }
}

/** Codex's failure reasons in words a user can act on. */
export function describeTurnError(error: TurnErrorLike | null | undefined): string {
  const extra = error?.additionalDetails?.trim();
  const said = (error?.message ?? '').trim();
  const fromModel = modelErrorMessage(said);
  const raw = [fromModel ?? said, extra ? `(${extra})` : ''].filter(Boolean).join(' ');
  const { kind, httpStatus: status } = errorKind(error?.codexErrorInfo);
  const detail = raw ? ` Codex said: ${raw}` : '';
  if (status === 401 || status === 403) {
    return `Codex is not signed in, or its model provider refused its credentials. Run "codex login" and try again.${detail}`;
  }
  switch (kind) {
    case 'unauthorized':
      return `Codex is not signed in. Run "codex login" and try again.${detail}`;
    case 'httpConnectionFailed':
    case 'responseStreamConnectionFailed':
    case 'responseStreamDisconnected':
    case 'responseTooManyFailedAttempts':
      return `Codex could not reach its model.${detail}`;
    case 'internalServerError':
    case 'serverOverloaded':
      return `The model service failed while Codex was working.${detail}`;
    case 'usageLimitExceeded':
    case 'rateLimitExceeded':
    case 'apiKeySpendLimitExceeded':
    case 'projectSpendLimitExceeded':
    case 'organizationSpendLimitExceeded':
    case 'sessionBudgetExceeded':
      return `Codex has reached a usage limit.${detail}`;
    case 'contextWindowExceeded':
      return `The task is too large for the model's context window.${detail}`;
    case 'modelNotFound':
      return `Codex's configured model does not exist.${detail}`;
    case 'sandboxError':
      return `Codex's sandbox failed.${detail}`;
  }
  if (fromModel) return `The model refused the request: ${raw}`;
  return raw ? `Codex failed: ${raw}` : 'Codex failed without giving a reason.';
}

export function describeExit(code: number | null, signal: string | null, stderr: string): string {
  const lastLine = stderr
    .split('\n')
    .map((line) => line.trim())
    .filter(Boolean)
    .pop();
  const how = code !== null ? `with exit code ${code}` : `on signal ${signal ?? 'unknown'}`;
  return `Codex stopped unexpectedly ${how}.${lastLine ? ` Its last message: ${lastLine}` : ''}`;
}

export function describeSpawnError(entrypoint: string, error: NodeJS.ErrnoException): string {
  if (error.code === 'ENOENT') return `The Codex command-line tool was not found at ${entrypoint}.`;
  if (error.code === 'EACCES') return `The Codex command-line tool at ${entrypoint} cannot be run (permission denied).`;
  return `Codex could not be started: ${error.message}`;
}
