/** Codex's failure reasons in words a user can act on. */
export function describeTurnError(
  error: { message?: string; codexErrorInfo?: unknown; additionalDetails?: string | null } | null | undefined,
): string {
  const extra = error?.additionalDetails?.trim();
  const raw = [(error?.message ?? '').trim(), extra ? `(${extra})` : ''].filter(Boolean).join(' ');
  const info = error?.codexErrorInfo;
  const kind = typeof info === 'string' ? info : info && typeof info === 'object' ? Object.keys(info)[0] : '';
  const status = info && typeof info === 'object' ? (Object.values(info)[0] as any)?.httpStatusCode : undefined;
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
