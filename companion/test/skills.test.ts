import fs from 'node:fs';
import path from 'node:path';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { OFFICE_ACTIONS } from '@tellaro/protocol/office-commands';
import { APP_DIR, REPO_ROOT, nodeBinary } from '../../tests/support/companion-harness.ts';
import { startTestApp, type TestApp } from './support.ts';

/** The two skills Codex reads, as the build ships them, against the MCP server the build ships. */
const SKILLS = ['quorvane-manager', 'quorvane-task-router'].map((name) => ({
  name,
  text: fs.readFileSync(path.join(REPO_ROOT, 'integration', name, 'SKILL.md'), 'utf8'),
}));

let app: TestApp;
let tools: string[];
beforeAll(async () => {
  app = await startTestApp();
  const client = new Client({ name: 'skills-test', version: '1.0.0' });
  await client.connect(
    new StdioClientTransport({
      command: nodeBinary(),
      args: [path.join(APP_DIR, 'companion', 'quorvane-mcp.mjs')],
      env: { PATH: process.env.PATH ?? '', QUORVANE_COMPANION_URL: app.origin, QUORVANE_DATA_DIR: app.dataDir },
      stderr: 'pipe',
    }),
  );
  tools = (await client.listTools()).tools.map((tool) => tool.name);
  await client.close();
});
afterAll(() => app?.close());

/** Every `code` span of a text. */
const spans = (text: string) => [...text.matchAll(/`([^`\n]+)`/g)].map((m) => m[1]);

test.each(SKILLS)('every tool and plan action $name names is one the server serves', ({ text }) => {
  const named = spans(text);
  // Tool names are snake_case words; plan actions an object word, a dot and a verb.
  const toolNames = named.filter((span) => /^[a-z]+(_[a-z]+)+$/.test(span) && span !== 'quorvane_manager');
  const actions = named.filter((span) => /^[a-z]+\.[a-z]+$/.test(span));
  expect(toolNames.length).toBeGreaterThan(0);
  for (const tool of toolNames) expect(tools, `${tool} is named but not served`).toContain(tool);
  for (const action of actions) expect(OFFICE_ACTIONS, `${action} is named but not a plan action`).toContain(action);
});

test('the skills agree on what Codex can do: neither says a served tool or the "/office" commands are unavailable', () => {
  for (const { name, text } of SKILLS) {
    const unavailable = text
      .split(/\n\s*\n/)
      .filter((paragraph) => /not available/i.test(paragraph))
      .join('\n');
    expect(unavailable, name).not.toMatch(/\/office/);
    for (const tool of tools) expect(unavailable, `${name} calls ${tool} unavailable`).not.toContain(tool);
  }
  // Each "/office" command the manager maps is reached through a served tool.
  const manager = SKILLS.find((s) => s.name === 'quorvane-manager')!.text;
  const rows = manager.split('\n').filter((line) => line.startsWith('| `/office'));
  expect(rows.length).toBeGreaterThanOrEqual(7);
  for (const row of rows) expect(spans(row.split('|')[2]).some((span) => tools.includes(span)), row).toBe(true);
});
