/** The variable the relay reads its one-time ticket from; Codex sets it for the relay alone. */
export const OFFICE_MCP_TICKET_VARIABLE = 'QUORVANE_OFFICE_MCP_TICKET';

/**
 * The office's MCP server entry for one office thread: the small relay to
 * the server inside the companion instead of a Node.js process per thread.
 * Codex merges it into the installer's entry of the same name (which
 * terminal sessions keep using), so it names the command and its arguments.
 * The relay proves itself with a ticket good for one connection, so neither
 * the app's secret nor anything that outlives the thread's start is handed
 * to Codex. The tools only report to the office and
 * photograph it, so they run without asking.
 */
export function officeThreadConfig(options: {
  relay: string;
  port: number;
  workspace: string;
  ticket: string;
}): Record<string, Record<string, string | number | boolean | string[] | Record<string, string>>> {
  return {
    'mcp_servers.quorvane_manager': {
      command: options.relay,
      args: [String(options.port), options.workspace],
      env: { [OFFICE_MCP_TICKET_VARIABLE]: options.ticket },
      startup_timeout_sec: 30,
      tool_timeout_sec: 120,
      default_tools_approval_mode: 'approve',
      required: true,
      enabled: true,
    },
  };
}
