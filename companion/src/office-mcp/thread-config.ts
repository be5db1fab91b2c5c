/** The variable the relay reads the app's secret from; set on the companion's app-server only. */
export const OFFICE_MCP_SECRET_VARIABLE = 'QUORVANE_OFFICE_MCP_SECRET';

/**
 * The office's MCP server entry for one office thread: the small relay to
 * the server inside the companion instead of a Node.js process per thread.
 * Codex merges it into the installer's entry of the same name (which
 * terminal sessions keep using), so it names the command, its arguments and
 * the variables it may see. The tools only report to the office and
 * photograph it, so they run without asking.
 */
export function officeThreadConfig(options: { relay: string; port: number; workspace: string }): Record<string, Record<string, string | number | boolean | string[]>> {
  return {
    'mcp_servers.quorvane_manager': {
      command: options.relay,
      args: [String(options.port), options.workspace],
      env_vars: [OFFICE_MCP_SECRET_VARIABLE],
      startup_timeout_sec: 30,
      tool_timeout_sec: 120,
      default_tools_approval_mode: 'approve',
      required: true,
      enabled: true,
    },
  };
}
