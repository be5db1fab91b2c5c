import fs from 'node:fs';
import path from 'node:path';
import { afterAll, expect, test } from 'vitest';
import type { WebhookConnectorBody } from '@tellaro/protocol/campaigns';
import { openDatabase } from '../src/db/database.ts';
import { ConnectorStore } from '../src/connectors/store.ts';
import { CampaignStore } from '../src/campaigns/store.ts';
import { makeTestRoot } from '../../tests/support/companion-harness.ts';

const root = makeTestRoot('connector-store');
afterAll(() => fs.rmSync(root, { recursive: true, force: true }));

const TOKEN = 'bot-token-7f3a9c';
const telegram = (overrides: Partial<WebhookConnectorBody> = {}): WebhookConnectorBody => ({
  id: 'telegram',
  type: 'telegram',
  name: 'Telegram',
  url: `https://api.telegram.example/bot${TOKEN}/sendMessage`,
  method: 'POST',
  headers: [{ name: 'Authorization', value: `Bearer ${TOKEN}` }],
  payloadTemplate: '{"message":"{{task_content}}"}',
  ...overrides,
});

/** Every byte under the folder, the database and its write-ahead log included. */
function filesContaining(folder: string, text: string): string[] {
  return fs
    .readdirSync(folder, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile())
    .map((entry) => path.join(entry.parentPath, entry.name))
    .filter((file) => fs.readFileSync(file).includes(text));
}

test('credentials are kept only in one 0600 file; the view sees name and connected', () => {
  const dataDir = path.join(root, 'data');
  const db = openDatabase(dataDir);
  const connectors = new ConnectorStore({ db, dataDir });
  connectors.save(telegram());
  connectors.save(telegram({ headers: [{ name: 'Authorization', value: `Bearer ${TOKEN}-new` }] }));

  const holders = filesContaining(dataDir, TOKEN);
  expect(holders).toHaveLength(1);
  expect(path.dirname(holders[0])).toBe(path.join(dataDir, 'connectors'));
  expect(fs.statSync(holders[0]).mode & 0o777).toBe(0o600);
  expect(connectors.current()).toMatchObject({ url: telegram().url, headers: [{ name: 'Authorization', value: `Bearer ${TOKEN}-new` }] });

  const state = new CampaignStore({ db }).state();
  expect(state.connector).toEqual({ connected: true, name: 'Telegram' });
  expect(JSON.stringify(state)).not.toContain(TOKEN);
  db.close();
});

test('saving re-runs the safe checks: a refused connector leaves nothing behind', () => {
  const dataDir = path.join(root, 'refused');
  const db = openDatabase(dataDir);
  const connectors = new ConnectorStore({ db, dataDir });
  expect(() => connectors.save(telegram({ url: 'ftp://files.example/drop' }))).toThrow(/https:\/\/ or http:\/\//);
  expect(connectors.current()).toBeUndefined();
  expect(filesContaining(dataDir, TOKEN)).toEqual([]);
  db.close();
});

test('saving a connector replaces every other, secret files included, and sweeps secrets nothing names', () => {
  const dataDir = path.join(root, 'replaced');
  const db = openDatabase(dataDir);
  const connectors = new ConnectorStore({ db, dataDir });
  connectors.save(telegram());
  // A secret file an older build left behind, named by no connector.
  fs.writeFileSync(path.join(dataDir, 'connectors', 'left-over.json'), JSON.stringify({ url: `https://old.example/${TOKEN}`, headers: [] }), { mode: 0o600 });
  for (const name of ['Generic Webhook', 'Slack Incoming Webhook', 'Generic Webhook']) {
    connectors.save(telegram({ id: name, type: 'webhook', name, url: `https://hooks.example/${name.length}`, headers: [{ name: 'x-api-key', value: `${TOKEN}-${name}` }] }));
  }
  expect(connectors.current()).toMatchObject({ id: 'Generic Webhook', url: 'https://hooks.example/15' });
  expect(db.prepare('SELECT id FROM connectors').all()).toEqual([{ id: 'Generic Webhook' }]);
  expect(fs.readdirSync(path.join(dataDir, 'connectors'))).toHaveLength(1);
  expect(filesContaining(dataDir, TOKEN).map((file) => path.basename(path.dirname(file)))).toEqual(['connectors']);
  expect(filesContaining(dataDir, `${TOKEN}-Generic Webhook`)).toHaveLength(1);
  db.close();
});
