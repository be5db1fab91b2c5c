import { CodexRateLimitsReply } from '@tellaro/protocol/codex-usage';
import { ROUTES } from '@tellaro/protocol/paths';
import type { CompanionServer } from '../http/companion-server.js';
import type { RateLimitBook } from './rate-limits.js';

/** What the account's Codex usage looks like, for the office's Overview. */
export function codexUsageRoutes(app: CompanionServer, book: RateLimitBook): void {
  app.get(ROUTES.codexRateLimits, { schema: { response: { 200: CodexRateLimitsReply } } }, async () => book.reply());
}
