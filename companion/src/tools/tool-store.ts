import type { Db } from '../db/database.js';
import { realFolder } from '../git/folders.js';

/** What the office asked for one tool in one workspace. */
export interface StoredTool {
  toolId: string;
  kind: 'catalogue' | 'mcp';
  installed: boolean;
  allowedWorkerIds: string[];
  installedWorkstationIds: string[];
  /** For an MCP server: what the card shows of it. */
  server?: { name: string; transport: string; scope: string };
}

interface ToolRow {
  tool_id: string;
  kind: string;
  installed: number;
  allowed_worker_ids: string;
  installed_workstation_ids: string;
  server_json: string | null;
}

/** Workspace tools, keyed by the workspace's real path. */
export class ToolStore {
  private readonly db: Db;

  constructor(options: { db: Db }) {
    this.db = options.db;
  }

  forWorkspace(workspaceKey: string): StoredTool[] {
    const rows = this.db
      .prepare('SELECT * FROM workspace_tools WHERE workspace_key = ? ORDER BY rowid')
      .all(workspaceKey) as ToolRow[];
    return rows.map((row) => ({
      toolId: row.tool_id,
      kind: row.kind === 'mcp' ? 'mcp' : 'catalogue',
      installed: row.installed === 1,
      allowedWorkerIds: JSON.parse(row.allowed_worker_ids) as string[],
      installedWorkstationIds: JSON.parse(row.installed_workstation_ids) as string[],
      ...(row.server_json ? { server: JSON.parse(row.server_json) as StoredTool['server'] } : {}),
    }));
  }

  /**
   * The workspace's tools with what office plans assigned there (`tool.assign`):
   * an assigned tool is installed on that desk for that worker, for as long as
   * the plan stands (an undo takes it away again).
   */
  withPlanAssignments(workspaceKey: string): StoredTool[] {
    const tools = this.forWorkspace(workspaceKey);
    const rows = this.db.prepare('SELECT tool_id, worker_id, workstation_id, workspace_path FROM office_tool_assignments ORDER BY rowid').all() as Array<{
      tool_id: string;
      worker_id: string;
      workstation_id: string;
      workspace_path: string;
    }>;
    for (const row of rows) {
      if (realFolder(row.workspace_path) !== workspaceKey) continue;
      let tool = tools.find((candidate) => candidate.toolId === row.tool_id);
      if (!tool) tools.push((tool = { toolId: row.tool_id, kind: 'catalogue', installed: false, allowedWorkerIds: [], installedWorkstationIds: [] }));
      if (!tool.installed) Object.assign(tool, { installed: true, allowedWorkerIds: [row.worker_id], installedWorkstationIds: [row.workstation_id] });
      if (!tool.installedWorkstationIds.includes(row.workstation_id)) tool.installedWorkstationIds.push(row.workstation_id);
      // An empty list lets every worker use it already.
      if (tool.allowedWorkerIds.length && !tool.allowedWorkerIds.includes(row.worker_id)) tool.allowedWorkerIds.push(row.worker_id);
    }
    return tools;
  }

  save(workspaceKey: string, tool: StoredTool): void {
    this.db
      .prepare(
        `INSERT INTO workspace_tools (workspace_key, tool_id, kind, installed, allowed_worker_ids, installed_workstation_ids, server_json, updated_at)
         VALUES (?, ?, ?, ?, ?, ?, ?, ?)
         ON CONFLICT (workspace_key, tool_id) DO UPDATE SET
           kind = excluded.kind, installed = excluded.installed, allowed_worker_ids = excluded.allowed_worker_ids,
           installed_workstation_ids = excluded.installed_workstation_ids, server_json = excluded.server_json,
           updated_at = excluded.updated_at`,
      )
      .run(
        workspaceKey,
        tool.toolId,
        tool.kind,
        tool.installed ? 1 : 0,
        JSON.stringify(tool.allowedWorkerIds),
        JSON.stringify(tool.installedWorkstationIds),
        tool.server ? JSON.stringify(tool.server) : null,
        new Date().toISOString(),
      );
  }
}

