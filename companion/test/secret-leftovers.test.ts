import fs from 'node:fs';
import path from 'node:path';
import { afterAll, expect, test } from 'vitest';
import { buildApp } from '../src/app.ts';
import { ConnectorStore } from '../src/connectors/store.ts';
import { openDatabase } from '../src/db/database.ts';
import { ensureTokenFile } from '../src/local-api-token.ts';
import { TunnelSettingsFile } from '../src/tunnel/tunnel-settings.ts';
import { makeTestRoot } from '../../tests/support/companion-harness.ts';

const root = makeTestRoot('secret-leftovers');
afterAll(() => fs.rmSync(root, { recursive: true, force: true }));

const SECRET = 'bot-token-5d1e0a';

test('temporary copies of secrets that a crash left are gone after the next start; the secrets in use stay', async () => {
  const dataDir = path.join(root, 'data');
  const db = openDatabase(dataDir);
  const token = ensureTokenFile(dataDir);
  const connectors = new ConnectorStore({ db, dataDir });
  connectors.save({
    id: 'telegram',
    type: 'telegram',
    name: 'Telegram',
    url: `https://api.telegram.example/bot${SECRET}/sendMessage`,
    method: 'POST',
    headers: [],
    payloadTemplate: '{"message":"{{task_content}}"}',
  });
  new TunnelSettingsFile({ dataDir }).write({ hostname: 'https://events.example.com', token: `tunnel-${SECRET}`, enabled: false });
  const kept = files(dataDir);

  // What a companion or a shell killed mid-write, or stopped by a full disk, leaves behind.
  const leftovers = [
    '.local-api-token.4242.a1b2c3d4e5f6',
    '.local-api-token.0123456789ab',
    'connectors/0b6c2f9e-3d0e-4a57-9c1e-7f2a1d3b4c5d.json.tmp',
    'connectors/.5e1d7c3a-2b4f-4e6a-8d9c-0a1b2c3d4e5f.json.4242.abcdef012345.tmp',
    // Renamed into place, but the row naming it was never saved.
    'connectors/9a8b7c6d-5e4f-4a3b-8c2d-1e0f9a8b7c6d.json',
    'tunnel/settings.json.tmp',
    'tunnel/.settings.json.4242.abcdef012345.tmp',
  ];
  for (const name of leftovers) fs.writeFileSync(path.join(dataDir, name), `{"url":"https://x.example/${SECRET}"}`, { mode: 0o600 });

  const started = buildApp({
    config: {
      port: 0,
      eventsPort: 0,
      dataDir,
      workspace: root,
      codexEntrypoint: path.join(root, 'no-codex-here'),
      cloudflaredEntrypoint: path.join(root, 'no-cloudflared-here'),
      officeDir: root,
      modelRetryLimitMs: 60_000,
      turnStallMs: 60_000,
      localApiToken: token,
    },
    db,
    logger: false,
  });
  try {
    expect(files(dataDir)).toEqual(kept);
    expect(connectors.current()?.url).toContain(SECRET);
    expect(new TunnelSettingsFile({ dataDir }).read()?.token).toBe(`tunnel-${SECRET}`);
  } finally {
    await started.app.close();
    db.close();
  }
});

/** Every file under the folder but the database's, by name. */
function files(folder: string): string[] {
  return fs
    .readdirSync(folder, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile() && !entry.name.startsWith('companion.db'))
    .map((entry) => path.relative(folder, path.join(entry.parentPath, entry.name)))
    .sort();
}
