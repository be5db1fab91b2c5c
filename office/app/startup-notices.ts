import { ROUTES } from '@tellaro/protocol/paths';
import type { NoticesReply } from '@tellaro/protocol/status';
import type { EventBus } from '../core/event-bus';

export interface StartupNoticesOptions {
  bus: EventBus;
  /** The page's fetch, which reaches the companion in hosted mode. */
  fetch?: typeof fetch;
  /** The companion may still be starting with the office: asked again this often, this many times. */
  retryMs?: number;
  attempts?: number;
}

function messagesOf(reply: unknown): string[] {
  // Checked item by item: a companion of another version may answer otherwise.
  const notices = (reply as Partial<NoticesReply> | null)?.notices as unknown;
  if (!Array.isArray(notices)) return [];
  return notices.flatMap((notice) => {
    const message = (notice as { message?: unknown } | null)?.message;
    return typeof message === 'string' && message.trim() ? [message] : [];
  });
}

/**
 * Shows once, as info toasts, what the app could only learn at start-up and
 * the user must hear of (a Codex config it could not read, records it cannot
 * keep). Asked until the companion answers; an answer that is not OK shows nothing.
 */
export async function showStartupNotices(options: StartupNoticesOptions): Promise<void> {
  const request = options.fetch ?? ((input: RequestInfo | URL, init?: RequestInit) => fetch(input, init));
  const attempts = options.attempts ?? 15;
  for (let attempt = 1; attempt <= attempts; attempt++) {
    let response: Response;
    try {
      response = await request(ROUTES.notices);
    } catch {
      if (attempt < attempts) await new Promise((resolve) => setTimeout(resolve, options.retryMs ?? 2000));
      continue;
    }
    if (!response.ok) return;
    const reply: unknown = await response.json().catch(() => null);
    for (const message of messagesOf(reply)) options.bus.emit('NOTIFY', { message, tone: 'info' });
    return;
  }
}
