/**
 * How much the companion takes on at once. Each bound is answered with a
 * sentence that says what to do, never with a silent drop.
 */
export interface CompanionLimits {
  /** Codex turns running at the same time (each is a Codex app-server and its commands). */
  runningExecutions: number;
  /** Open office event streams. */
  eventListeners: number;
  /** Capture requests waiting for an office view. */
  pendingCaptures: number;
  /** A capture request no office view answered in this long fails. */
  captureRequestTtlMs: number;
  /** Capture results (up to 120 MB of JSON each) received and parsed at the same time. */
  captureUploads: number;
  /** The captures folder keeps the newest files within these bounds. */
  captureFolderBytes: number;
  captureFolderFiles: number;
  /** Events one tool credential may post at once, and per second after that. */
  externalEventBurst: number;
  externalEventsPerSecond: number;
}

export const DEFAULT_LIMITS: CompanionLimits = {
  runningExecutions: 12,
  eventListeners: 32,
  pendingCaptures: 16,
  // Longer than a 60 s recording plus Codex's 120 s tool timeout, so no live request is cut short.
  captureRequestTtlMs: 3 * 60_000,
  captureUploads: 2,
  captureFolderBytes: 512 * 1024 * 1024,
  captureFolderFiles: 200,
  // Far more than a workflow reports, and far less than it takes to flood the office.
  externalEventBurst: 200,
  externalEventsPerSecond: 50,
};

export function withDefaults(limits: Partial<CompanionLimits> = {}): CompanionLimits {
  return { ...DEFAULT_LIMITS, ...limits };
}
