import { ROUTES } from '@tellaro/protocol/paths';
import { McpInstallBody, WorkspaceQuery, WorkspaceToolBody, type McpDiscoverReply, type WorkspaceToolState } from '@tellaro/protocol/workspace-tools';
import { existingFolder } from '../git/folders.js';
import type { CompanionServer } from '../http/companion-server.js';
import { discoverMcpServers } from './codex-mcp-config.js';
import type { WorkspaceTools } from './workspace-tools.js';

const SMALL_BODY = 64 * 1024;

export function toolRoutes(app: CompanionServer, services: { tools: WorkspaceTools; env: NodeJS.ProcessEnv }): void {
  const { tools, env } = services;

  app.get(ROUTES.workspaceTools, { schema: { querystring: WorkspaceQuery } }, async (request): Promise<WorkspaceToolState> =>
    tools.state(request.query.workspacePath),
  );

  app.post(ROUTES.workspaceTools, { bodyLimit: SMALL_BODY, schema: { body: WorkspaceToolBody } }, async (request) =>
    tools.update(request.body),
  );

  app.get(ROUTES.mcpDiscover, { schema: { querystring: WorkspaceQuery } }, async (request): Promise<McpDiscoverReply> => {
    existingFolder(request.query.workspacePath);
    return { servers: discoverMcpServers(env) };
  });

  app.post(ROUTES.mcpInstall, { bodyLimit: SMALL_BODY, schema: { body: McpInstallBody } }, async (request) =>
    tools.installMcp(request.body),
  );
}
