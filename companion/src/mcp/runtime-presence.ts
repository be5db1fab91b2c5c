import { randomUUID } from 'node:crypto';
import type { McpServer } from '@modelcontextprotocol/sdk/server/mcp.js';
import type { OkReply } from '@tellaro/protocol/common';
import type { RuntimeReport } from '@tellaro/protocol/office-commands';
import { ROUTES } from '@tellaro/protocol/paths';
import type { CompanionClient } from './companion-client.js';

/**
 * The Codex session this script runs in, as a runtime connection of the
 * office: there while the session runs, marked gone when it ends.
 */
export class RuntimePresence {
  readonly id: string;
  private readonly companion: CompanionClient;
  private projectPath: string | undefined;
  private version: string | undefined;

  constructor(options: { companion: CompanionClient; projectPath?: string; id?: string }) {
    this.companion = options.companion;
    this.projectPath = options.projectPath;
    this.id = options.id ?? `codex-${randomUUID()}`;
  }

  async connect(details: { version?: string; projectPath?: string } = {}): Promise<void> {
    this.version = details.version ?? this.version;
    this.projectPath = details.projectPath ?? this.projectPath;
    await this.report('connected');
  }

  async disconnect(): Promise<void> {
    await this.report('disconnected');
  }

  private async report(status: RuntimeReport['status']): Promise<void> {
    const report: RuntimeReport = {
      id: this.id,
      name: 'Codex',
      status,
      ...(this.version ? { version: this.version } : {}),
      ...(this.projectPath ? { projectPath: this.projectPath } : {}),
    };
    await this.companion.post<OkReply>(ROUTES.officeRuntimes, report);
  }
}

const text = (value: string) => ({ content: [{ type: 'text' as const, text: value }] });

/** Lets the session say it is there (for example after Tellaro started later) or that it is done. */
export function registerRuntimeTools(server: McpServer, presence: RuntimePresence): void {
  server.registerTool(
    'register_runtime',
    {
      title: 'Show this Codex session in the office',
      description: "List this Codex session among the office's connected runtimes. It is done at start; call it again if Tellaro was started later.",
      inputSchema: {},
    },
    async () => {
      await presence.connect();
      return text('The office lists this Codex session as a connected runtime.');
    },
  );

  server.registerTool(
    'unregister_runtime',
    {
      title: 'Take this Codex session off the office',
      description: 'Mark this Codex session as gone from the office. It is done when the session ends.',
      inputSchema: {},
    },
    async () => {
      await presence.disconnect();
      return text('The office lists this Codex session as disconnected.');
    },
  );
}
