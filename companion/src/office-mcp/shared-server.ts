import { randomBytes } from 'node:crypto';
import net from 'node:net';
import { PassThrough } from 'node:stream';
import { McpServer } from '@modelcontextprotocol/sdk/server/mcp.js';
import { StdioServerTransport } from '@modelcontextprotocol/sdk/server/stdio.js';
import { CompanionClient } from '../mcp/companion-client.js';
import { registerOfficePlanTools } from '../mcp/office-plan-tools.js';
import { RuntimePresence, registerRuntimeTools } from '../mcp/runtime-presence.js';
import { registerOfficeTools } from '../mcp/tools.js';

/** The introduction (ticket and folder lines) must come this soon and be this short. */
const HEADER_TIMEOUT_MS = 5_000;
const HEADER_MAX_BYTES = 8 * 1024;
/** A ticket not used by then is void: Codex starts a thread's MCP servers within its start-up timeout. */
const TICKET_LIFETIME_MS = 60_000;

export interface SharedOfficeMcpOptions {
  /** The companion's own address; the tools call its local API as the MCP script does. */
  baseUrl: () => string;
  secret: string;
}

/**
 * An office task's session is the office's own, not a runtime the user
 * connected: it is listed only when the session asks (register_runtime), and
 * only what was listed is marked gone when the session ends.
 */
class SessionPresence extends RuntimePresence {
  private listed = false;

  override async connect(details: { version?: string; projectPath?: string } = {}): Promise<void> {
    await super.connect(details);
    this.listed = true;
  }

  override async disconnect(): Promise<void> {
    if (!this.listed) return;
    this.listed = false;
    await super.disconnect();
  }
}

/**
 * The office's MCP server for every thread of the companion's Codex, inside
 * the companion: each thread's relay process connects on 127.0.0.1, shows the
 * one-time ticket issued for its thread, and gets an MCP session of its own
 * (its own reported worker) on the same process.
 */
export class SharedOfficeMcp {
  private readonly options: SharedOfficeMcpOptions;
  private readonly server: net.Server;
  private readonly sockets = new Set<net.Socket>();
  private client: CompanionClient | null = null;
  private listening: Promise<void> | null = null;
  /** Unused tickets and when they run out. */
  private readonly tickets = new Map<string, number>();

  constructor(options: SharedOfficeMcpOptions) {
    this.options = options;
    this.server = net.createServer((socket) => this.accept(socket));
  }

  /** A ticket for one relay connection, good for a minute. */
  issueTicket(): string {
    const now = Date.now();
    for (const [ticket, expires] of this.tickets) if (expires <= now) this.tickets.delete(ticket);
    const ticket = randomBytes(32).toString('hex');
    this.tickets.set(ticket, now + TICKET_LIFETIME_MS);
    return ticket;
  }

  /** Whether `given` is a live ticket; it is used up either way. */
  private takeTicket(given: string): boolean {
    const expires = this.tickets.get(given);
    this.tickets.delete(given);
    return expires !== undefined && expires > Date.now();
  }

  /** The port the relays connect to; listens on a free one at the first call. */
  async port(): Promise<number> {
    this.listening ??= new Promise<void>((resolve, reject) => {
      this.server.once('error', reject);
      this.server.listen({ host: '127.0.0.1', port: 0 }, () => resolve());
    });
    await this.listening;
    return (this.server.address() as net.AddressInfo).port;
  }

  async close(): Promise<void> {
    for (const socket of this.sockets) socket.destroy();
    if (this.server.listening) await new Promise<void>((resolve) => this.server.close(() => resolve()));
  }

  private accept(socket: net.Socket): void {
    this.sockets.add(socket);
    socket.on('close', () => this.sockets.delete(socket));
    socket.on('error', () => socket.destroy());
    const timer = setTimeout(() => socket.destroy(), HEADER_TIMEOUT_MS);
    let header = Buffer.alloc(0);
    const onData = (chunk: Buffer) => {
      header = Buffer.concat([header, chunk]);
      const first = header.indexOf(10);
      const second = first < 0 ? -1 : header.indexOf(10, first + 1);
      if (second < 0) {
        if (header.length > HEADER_MAX_BYTES) socket.destroy();
        return;
      }
      clearTimeout(timer);
      socket.off('data', onData);
      if (!this.takeTicket(header.subarray(0, first).toString('utf8'))) {
        socket.destroy();
        return;
      }
      const project = header.subarray(first + 1, second).toString('utf8');
      const rest = header.subarray(second + 1);
      void this.serve(socket, project || undefined, rest);
    };
    socket.on('data', onData);
  }

  private async serve(socket: net.Socket, project: string | undefined, already: Buffer): Promise<void> {
    // The stdio transport reads from a stream of its own, so the bytes that came with the header are not lost.
    const input = new PassThrough();
    socket.pipe(input);
    if (already.length) input.write(already);
    this.client ??= new CompanionClient({ baseUrl: this.options.baseUrl(), secret: () => this.options.secret });
    const server = new McpServer({ name: 'quorvane_manager', version: '1.0.0' });
    registerOfficeTools(server, this.client);
    registerOfficePlanTools(server, this.client);
    const presence = new SessionPresence({ companion: this.client, projectPath: project });
    registerRuntimeTools(server, presence);
    let ended = false;
    const end = () => {
      if (ended) return;
      ended = true;
      presence.disconnect().catch(() => {});
      void server.close().catch(() => {});
      socket.end();
    };
    socket.on('end', end);
    socket.on('close', end);
    await server.connect(new StdioServerTransport(input, socket));
  }
}
