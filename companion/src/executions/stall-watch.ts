/**
 * Notices a turn whose model has gone quiet: no sign of progress for `ms`
 * while nothing else is expected to take time. Work that is not the model's
 * (a running command or tool call, an approval waiting for the user) holds the
 * clock: those have their own limits, and the user can stop them.
 */
export class StallWatch {
  private readonly ms: number;
  private readonly onStall: () => void;
  private readonly holds = new Set<string>();
  private timer: NodeJS.Timeout | null = null;
  private stopped = false;

  constructor(options: { ms: number; onStall: () => void }) {
    this.ms = options.ms;
    this.onStall = options.onStall;
  }

  /** Starts (or restarts) the clock. */
  progress(): void {
    this.clear();
    if (this.stopped || this.holds.size > 0) return;
    this.timer = setTimeout(() => {
      this.stopped = true;
      this.onStall();
    }, this.ms);
  }

  hold(key: string): void {
    this.holds.add(key);
    this.clear();
  }

  release(key: string): void {
    if (this.holds.delete(key)) this.progress();
  }

  stop(): void {
    this.stopped = true;
    this.clear();
  }

  private clear(): void {
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
  }
}

/** Thread items that are tool work rather than model output: they hold the stall clock while they run. */
export const TOOL_ITEM_TYPES: ReadonlySet<string> = new Set([
  'commandExecution',
  'mcpToolCall',
  'dynamicToolCall',
  'webSearch',
  'imageGeneration',
  'collabAgentToolCall',
  'sleep',
]);

/** The sentence a stalled turn fails with. */
export function stallMessage(ms: number): string {
  const seconds = Math.round(ms / 1000);
  const span = seconds >= 120 && seconds % 60 === 0 ? `${seconds / 60} minutes` : `${seconds} seconds`;
  return `Codex's model showed no progress for ${span}, so the task was stopped. Try it again; if it keeps happening, check the model service (QUORVANE_TURN_STALL_MS sets how long to wait).`;
}
