import net from 'node:net';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { SharedOfficeMcp } from '../src/office-mcp/shared-server.ts';

let server: SharedOfficeMcp;
let port: number;
beforeAll(async () => {
  // The tools would call this address; initialize and listing tools need no companion.
  server = new SharedOfficeMcp({ baseUrl: () => 'http://127.0.0.1:9', secret: 'not-used-here' });
  port = await server.port();
});
afterAll(async () => {
  await server?.close();
});

const initialize = `${JSON.stringify({
  jsonrpc: '2.0',
  id: 1,
  method: 'initialize',
  params: { protocolVersion: '2025-06-18', capabilities: {}, clientInfo: { name: 'relay-test', version: '1' } },
})}\n`;

/** Connects as the relay does and resolves with everything the server sent before it closed, or after `ms`. */
function session(ticket: string, ms = 1500): Promise<{ text: string; closed: boolean }> {
  return new Promise((resolve) => {
    const socket = net.connect({ host: '127.0.0.1', port });
    let text = '';
    const timer = setTimeout(() => {
      socket.destroy();
      resolve({ text, closed: false });
    }, ms);
    socket.on('data', (chunk) => {
      text += chunk.toString('utf8');
    });
    socket.on('close', () => {
      clearTimeout(timer);
      resolve({ text, closed: true });
    });
    socket.on('error', () => {});
    socket.write(`${ticket}\n/work/project\n${initialize}`);
  });
}

test('a relay with an issued ticket gets an MCP session of its own; the ticket serves one connection only', async () => {
  const ticket = server.issueTicket();
  const first = await session(ticket);
  expect(JSON.parse(first.text.split('\n')[0])).toMatchObject({ id: 1, result: { serverInfo: { name: 'quorvane_manager' } } });

  const again = await session(ticket);
  expect(again).toEqual({ text: '', closed: true });
});

test.each([
  ['a ticket nobody issued', () => 'f'.repeat(64)],
  ['the app secret option', () => 'not-used-here'],
  ['no ticket at all', () => ''],
])('%s is turned away before any MCP message is read', async (_name, ticket) => {
  expect(await session(ticket())).toEqual({ text: '', closed: true });
});
