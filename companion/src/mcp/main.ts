// The office's MCP server, started by Codex over stdio: lets a Codex session
// show its work in the Tellaro office and take pictures of it.
import os from 'node:os';
import path from 'node:path';
import { McpServer } from '@modelcontextprotocol/sdk/server/mcp.js';
import { StdioServerTransport } from '@modelcontextprotocol/sdk/server/stdio.js';
import { CompanionClient } from './companion-client.js';
import { registerOfficeTools } from './tools.js';
import { readTokenFile } from '../local-api-token.js';

const companionUrl = process.env.QUORVANE_COMPANION_URL || `http://127.0.0.1:${process.env.QUORVANE_COMPANION_PORT || 8787}`;
// The app's data folder, as the shell lays it out; the secret is read from it on every call, so a
// Tellaro started after this script (which creates the file) is found without a restart.
const dataDir =
  process.env.QUORVANE_DATA_DIR ||
  path.join(process.env.XDG_DATA_HOME || path.join(os.homedir(), '.local', 'share'), 'com.brimwick.quorvane', 'data');
const server = new McpServer({ name: 'quorvane_manager', version: '1.0.0' });
registerOfficeTools(server, new CompanionClient({ baseUrl: companionUrl, secret: () => readTokenFile(dataDir) }), {
  captureTimeoutMs: Number(process.env.QUORVANE_CAPTURE_TIMEOUT_MS) || undefined,
});
await server.connect(new StdioServerTransport());
