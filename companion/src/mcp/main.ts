// The office's MCP server, started by Codex over stdio: lets a Codex session
// show its work in the Tellaro office and take pictures of it.
import { McpServer } from '@modelcontextprotocol/sdk/server/mcp.js';
import { StdioServerTransport } from '@modelcontextprotocol/sdk/server/stdio.js';
import { CompanionClient } from './companion-client.js';
import { registerOfficeTools } from './tools.js';

const companionUrl = process.env.QUORVANE_COMPANION_URL || `http://127.0.0.1:${process.env.QUORVANE_COMPANION_PORT || 8787}`;
const server = new McpServer({ name: 'quorvane_manager', version: '1.0.0' });
registerOfficeTools(server, new CompanionClient({ baseUrl: companionUrl }), {
  captureTimeoutMs: Number(process.env.QUORVANE_CAPTURE_TIMEOUT_MS) || undefined,
});
await server.connect(new StdioServerTransport());
