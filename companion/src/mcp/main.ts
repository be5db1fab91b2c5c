// The office's MCP server, started by Codex over stdio: lets a Codex session
// show its work in the Tellaro office, change the office through plans, and
// take pictures of it.
import os from 'node:os';
import path from 'node:path';
import { McpServer } from '@modelcontextprotocol/sdk/server/mcp.js';
import { StdioServerTransport } from '@modelcontextprotocol/sdk/server/stdio.js';
import { CompanionClient } from './companion-client.js';
import { registerOfficeTools } from './tools.js';
import { registerOfficePlanTools } from './office-plan-tools.js';
import { RuntimePresence, registerRuntimeTools } from './runtime-presence.js';
import { readTokenFile } from '../local-api-token.js';

const companionUrl = process.env.QUORVANE_COMPANION_URL || `http://127.0.0.1:${process.env.QUORVANE_COMPANION_PORT || 8787}`;
// The app's data folder, as the shell lays it out; the secret is read from it on every call, so a
// Tellaro started after this script (which creates the file) is found without a restart.
const dataDir =
  process.env.QUORVANE_DATA_DIR ||
  path.join(process.env.XDG_DATA_HOME || path.join(os.homedir(), '.local', 'share'), 'com.brimwick.quorvane', 'data');
const companion = new CompanionClient({ baseUrl: companionUrl, secret: () => readTokenFile(dataDir) });
const server = new McpServer({ name: 'quorvane_manager', version: '1.0.0' });
const reports = registerOfficeTools(server, companion, { captureTimeoutMs: Number(process.env.QUORVANE_CAPTURE_TIMEOUT_MS) || undefined });
registerOfficePlanTools(server, companion);
const presence = new RuntimePresence({ companion, projectPath: process.cwd() });
registerRuntimeTools(server, presence);

// Being listed is a courtesy: a Tellaro that is not running must not stop the session's tools.
// Inside the office's own task this server is the office's, not a runtime the user connected.
const officeTask = process.env.QUORVANE_OFFICE_TASK === '1';
server.server.oninitialized = () => {
  if (!officeTask) presence.connect({ version: server.server.getClientVersion()?.version }).catch(() => {});
};

let ending = false;
async function end(): Promise<void> {
  if (ending) return;
  ending = true;
  // Bounded: a companion that does not answer must not keep the session from ending.
  const told = (async () => {
    // A task it started and never reported ended fails first, so its worker does not stay "working".
    await reports.endSession().catch(() => {});
    if (!officeTask) await presence.disconnect().catch(() => {});
  })();
  await Promise.race([told, new Promise((resolve) => setTimeout(resolve, 1500))]);
  process.exit(0);
}
// Codex ends its servers by closing their input or by a signal.
process.stdin.on('end', () => void end());
process.on('SIGTERM', () => void end());
process.on('SIGINT', () => void end());

await server.connect(new StdioServerTransport());
