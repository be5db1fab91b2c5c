import type { Static } from 'typebox';
import { Type } from './type.js';

/** A folder on the companion's machine, as the view names it (a full path). */
const FolderPath = Type.String({ minLength: 1, maxLength: 4096 });
/** Ids of workers and workstations: short, no path or option characters. */
export const OfficeId = Type.String({ minLength: 1, maxLength: 200, pattern: '^[A-Za-z0-9][A-Za-z0-9._:-]*$' });
const IdList = Type.Array(OfficeId, { maxItems: 200 });

/** One tool of a workspace: the catalogue entry with what is installed where, for whom. */
export const WorkspaceToolRecord = Type.Object({
  id: Type.String(),
  name: Type.String(),
  icon: Type.String(),
  description: Type.String(),
  capabilities: Type.Array(Type.String()),
  installed: Type.Boolean(),
  available: Type.Boolean(),
  allowedWorkerIds: Type.Array(Type.String()),
  installedWorkstationIds: Type.Array(Type.String()),
  /** "catalogue" for the office's own tools, "mcp" for a server installed from the Codex configuration. */
  kind: Type.Optional(Type.Enum(['catalogue', 'mcp'])),
});
export type WorkspaceToolRecord = Static<typeof WorkspaceToolRecord>;

/** GET and POST /local-api/workspace-tools, POST /local-api/mcp/install. */
export const WorkspaceToolState = Type.Object({
  workspacePath: Type.String(),
  tools: Type.Array(WorkspaceToolRecord),
});
export type WorkspaceToolState = Static<typeof WorkspaceToolState>;

/** The query of GET /local-api/workspace-tools, /local-api/mcp/discover and /local-api/git/capabilities. */
export const WorkspaceQuery = Type.Object({ workspacePath: FolderPath });
export type WorkspaceQuery = Static<typeof WorkspaceQuery>;

/** POST /local-api/workspace-tools: the wanted state of one tool. */
export const WorkspaceToolBody = Type.Object({
  workspacePath: FolderPath,
  toolId: OfficeId,
  enabled: Type.Boolean(),
  allowedWorkerIds: IdList,
  installedWorkstationIds: IdList,
});
export type WorkspaceToolBody = Static<typeof WorkspaceToolBody>;

/** A server found in the user's Codex configuration. Nothing of it is started to find it. */
export const DiscoveredMcpServer = Type.Object({
  id: Type.String(),
  name: Type.String(),
  icon: Type.String(),
  /** Words joined by "-": "ready", "offline" (its program is not there), "disabled" (switched off in the configuration). */
  status: Type.String(),
  /** "stdio" or "http". */
  transport: Type.String(),
  /** Where the configuration was found: "user". */
  scope: Type.String(),
});
export type DiscoveredMcpServer = Static<typeof DiscoveredMcpServer>;

/** GET /local-api/mcp/discover. */
export const McpDiscoverReply = Type.Object({ servers: Type.Array(DiscoveredMcpServer) });
export type McpDiscoverReply = Static<typeof McpDiscoverReply>;

/**
 * POST /local-api/mcp/install: the discovered server as the view got it (its
 * further fields come back unchanged and are ignored: the companion reads the
 * server from the configuration again), where to install it, and for whom.
 */
export const McpInstallBody = Type.Object(
  {
    id: Type.String({ minLength: 1, maxLength: 200, pattern: '^[A-Za-z0-9_-]+$' }),
    name: Type.Optional(Type.String({ maxLength: 200 })),
    workspacePath: FolderPath,
    installedWorkstationIds: IdList,
    allowedWorkerIds: IdList,
  },
  { additionalProperties: true },
);
export type McpInstallBody = Static<typeof McpInstallBody>;
