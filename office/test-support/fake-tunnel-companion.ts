// Test support: the companion's tunnel and tool credential routes as the page's
// fetch sees them, kept in memory, with answers a test can replace.
import { ROUTES } from '@tellaro/protocol/paths';
import type { ToolCredential, TunnelStatus } from '@tellaro/protocol/tunnel';
import { companionTunnelApi } from '../hub/tunnel/tunnel-api';

export function fakeTunnelCompanion(initial: Partial<TunnelStatus> = {}) {
  const status: TunnelStatus = { configured: false, enabled: false, processRunning: false, binaryAvailable: true, ...initial };
  const connections: ToolCredential[] = [];
  const requests: { method: string; path: string; body?: any }[] = [];
  /** Replaced answers by "METHOD path"; `null` makes the request fail without an answer. */
  const answers = new Map<string, { status: number; body: unknown } | null>();
  let unreachable = false;
  const reply = (body: unknown, code = 200) => new Response(JSON.stringify(body), { status: code });

  const fetch = async (path: string, init: RequestInit = {}) => {
    const method = init.method ?? 'GET';
    const body = typeof init.body === 'string' ? JSON.parse(init.body) : undefined;
    requests.push({ method, path, body });
    if (unreachable) throw new TypeError('Failed to fetch');
    const key = `${method} ${path}`;
    if (answers.has(key)) {
      const answer = answers.get(key);
      if (answer === null) throw new TypeError('Failed to fetch');
      return reply(answer!.body, answer!.status);
    }
    switch (key) {
      case `GET ${ROUTES.tunnelStatus}`:
        return reply(status);
      case `POST ${ROUTES.tunnelConfigure}`:
        Object.assign(status, { configured: true, enabled: true, hostname: `https://${body.hostname}`, processRunning: status.binaryAvailable });
        return reply(status);
      case `POST ${ROUTES.tunnelPause}`:
        Object.assign(status, { enabled: false, processRunning: false });
        return reply(status);
      case `POST ${ROUTES.tunnelResume}`:
        Object.assign(status, { enabled: true, processRunning: true });
        return reply(status);
      case `GET ${ROUTES.tunnelTest}`:
        return reply({ ...status, localIngressReady: true });
      case `GET ${ROUTES.toolCredentials}`:
        return reply({ connections });
      case `POST ${ROUTES.toolCredentials}`:
        if (!body.id) return reply({ error: 'A credential id is made of lower-case letters and digits.' }, 400);
        connections.push({ id: body.id, name: body.name, workerIds: body.workerIds });
        return reply({ connection: connections.at(-1), token: `tlx_token-of-${body.id}` }, 201);
      case `POST ${ROUTES.toolCredentialRevoke}`:
        connections.splice(connections.findIndex((c) => c.id === body.id), 1);
        return reply({ connections });
    }
    return reply({ error: 'There is nothing here.' }, 404);
  };
  return {
    status,
    connections,
    requests,
    answers,
    setUnreachable(value: boolean) {
      unreachable = value;
    },
    api: companionTunnelApi(fetch),
  };
}
