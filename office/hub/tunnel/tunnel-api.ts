import { ROUTES } from '@tellaro/protocol/paths';
import type { CreatedToolCredential, ToolCredential, TunnelStatus } from '@tellaro/protocol/tunnel';
import { errorReplyText } from '../../core/error-reply';
import type { FetchFn } from '../campaigns/campaign-api';

/** Every field may be missing from what a companion answers. */
export type TunnelStatusAnswer = Partial<TunnelStatus>;

/** What the local receiver test gave: an answer with its success, or none at all. */
export type TunnelTestAnswer = { answered: true; ok: boolean; status: TunnelStatusAnswer } | { answered: false };

/** The companion's tunnel and tool credential requests, as the External Events section uses them. */
export interface TunnelApi {
  status(): Promise<TunnelStatusAnswer>;
  configure(hostname: string, token: string): Promise<TunnelStatusAnswer>;
  action(action: 'pause' | 'resume'): Promise<TunnelStatusAnswer>;
  test(): Promise<TunnelTestAnswer>;
  connections(): Promise<ToolCredential[]>;
  create(body: { id: string; name: string; workerIds: string[] }): Promise<Partial<CreatedToolCredential>>;
  revoke(id: string): Promise<ToolCredential[]>;
}

const isObject = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null && !Array.isArray(value);

/** Requests over the page's fetch, which carries the app's secret; looked up at call time. */
export function companionTunnelApi(fetchFn: FetchFn = (input, init) => fetch(input, init)): TunnelApi {
  async function request<T>(path: string, fallback: string, init?: RequestInit): Promise<T> {
    const response = await fetchFn(path, { cache: 'no-store', ...init });
    if (!response.ok) throw new Error((await errorReplyText(response)) ?? fallback);
    const body: unknown = await response.json().catch(() => null);
    return (isObject(body) ? body : {}) as T;
  }
  const post = <T>(path: string, fallback: string, body?: unknown) =>
    request<T>(path, fallback, {
      method: 'POST',
      ...(body === undefined ? {} : { headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) }),
    });
  const list = (answer: { connections?: unknown }) => (Array.isArray(answer.connections) ? (answer.connections as ToolCredential[]) : []);

  return {
    status: () => request<TunnelStatusAnswer>(ROUTES.tunnelStatus, 'Tunnel status unavailable'),
    configure: (hostname, token) => post<TunnelStatusAnswer>(ROUTES.tunnelConfigure, 'Unable to connect tunnel', { hostname, token }),
    action: (action) =>
      post<TunnelStatusAnswer>(action === 'pause' ? ROUTES.tunnelPause : ROUTES.tunnelResume, 'Tunnel action failed'),
    async test() {
      try {
        const response = await fetchFn(ROUTES.tunnelTest, { cache: 'no-store' });
        const body: unknown = await response.json();
        return isObject(body) ? { answered: true, ok: response.ok, status: body as TunnelStatusAnswer } : { answered: false };
      } catch {
        return { answered: false };
      }
    },
    connections: async () => list(await request<{ connections?: unknown }>(ROUTES.toolCredentials, 'Credentials unavailable')),
    create: (body) => post<Partial<CreatedToolCredential>>(ROUTES.toolCredentials, 'Unable to create credential', body),
    revoke: async (id) => list(await post<{ connections?: unknown }>(ROUTES.toolCredentialRevoke, 'Unable to revoke credential', { id })),
  };
}
