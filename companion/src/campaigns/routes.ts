import type { CampaignStateReply } from '@tellaro/protocol/campaigns';
import { ROUTES } from '@tellaro/protocol/paths';
import type { CompanionServer } from '../http/companion-server.js';
import type { CampaignStore } from './store.js';

/** The state version as a strong entity tag: a poll that sends it back gets 304 until something changes. */
const etagOf = (version: number) => `"campaigns-${version}"`;

export function campaignRoutes(app: CompanionServer, store: CampaignStore): void {
  // The office polls this every 2 s while the Campaigns tab is open: logging each poll would grow companion.log without end.
  app.get(ROUTES.campaignState, { logLevel: 'warn' }, async (request, reply) => {
    const etag = etagOf(store.version());
    reply.header('etag', etag).header('cache-control', 'no-cache');
    if (request.headers['if-none-match'] === etag) return reply.code(304).send();
    const state = store.state();
    // The version read inside the same transaction as the lists names exactly what is sent.
    return reply.header('etag', etagOf(state.version)).send(state satisfies CampaignStateReply);
  });
}
