import fs from 'node:fs';
import path from 'node:path';
import { randomUUID } from 'node:crypto';
import type { WebhookConnectorBody } from '@tellaro/protocol/campaigns';
import { singleLine } from '@tellaro/protocol/single-line';
import type { Db } from '../db/database.js';
import { writeFilesInside } from '../files/inside-folder.js';
import { checkConnector } from './webhook-checks.js';

/** What a delivery needs; only the companion ever holds it. */
export interface StoredConnector {
  id: string;
  type: WebhookConnectorBody['type'];
  name: string;
  method: WebhookConnectorBody['method'];
  payloadTemplate: string;
  url: string;
  headers: WebhookConnectorBody['headers'];
}

interface ConnectorRow {
  id: string;
  type: WebhookConnectorBody['type'];
  name: string;
  url_host: string;
  method: WebhookConnectorBody['method'];
  payload_template: string;
  secret_file: string;
}

/**
 * Webhook connectors. The URL (a bot token may sit in its path) and the header
 * values are credentials: they live in a file of mode 0600 under the data
 * folder, named by a random id (never by the user's connector name), and the
 * row keeps only what may be shown.
 */
export class ConnectorStore {
  private readonly db: Db;
  private readonly folder: string;

  constructor(options: { db: Db; dataDir: string }) {
    this.db = options.db;
    this.folder = path.join(options.dataDir, 'connectors');
  }

  /** Checks the connector again (the view's passed test proves nothing here) and saves it. */
  save(connector: WebhookConnectorBody): void {
    const { urlHost } = checkConnector(connector);
    fs.mkdirSync(this.folder, { recursive: true, mode: 0o700 });
    const secretFile = `${randomUUID()}.json`;
    const target = path.join(this.folder, secretFile);
    const secrets = JSON.stringify({ url: connector.url.trim(), headers: connector.headers });
    writeFilesInside(this.folder, [{ path: secretFile, content: secrets }], { mode: 0o600 });
    try {
      this.db.transaction(() => {
        // Deliveries use the newest connector only: the one saved replaces every other, whatever its id.
        this.db.prepare('DELETE FROM connectors WHERE id <> ?').run(connector.id);
        this.db
          .prepare(
            `INSERT INTO connectors (id, type, name, url_host, method, payload_template, secret_file, updated_at)
             VALUES (@id, @type, @name, @urlHost, @method, @payloadTemplate, @secretFile, @updatedAt)
             ON CONFLICT (id) DO UPDATE SET type = excluded.type, name = excluded.name, url_host = excluded.url_host,
               method = excluded.method, payload_template = excluded.payload_template, secret_file = excluded.secret_file,
               updated_at = excluded.updated_at`,
          )
          .run({ ...connector, name: singleLine(connector.name), urlHost, secretFile, updatedAt: new Date().toISOString() });
        this.db.prepare('UPDATE campaign_state_version SET version = version + 1 WHERE id = 1').run();
      })();
    } catch (error) {
      fs.rmSync(target, { force: true });
      throw error;
    }
    this.removeUnreferenced({ kept: secretFile, temporaries: false });
  }

  /**
   * Removes what a crash or a full disk left in the secrets folder: temporary
   * files, and secret files no connector names (written, but the row never
   * saved). Run at start, before anything saves.
   */
  removeLeftovers(): string[] {
    return this.removeUnreferenced({ temporaries: true });
  }

  /** Secret files no row names any more (replaced connectors, or ones left by an older build), and temporary ones when asked. */
  private removeUnreferenced(options: { kept?: string; temporaries: boolean }): string[] {
    let entries: fs.Dirent[];
    try {
      entries = fs.readdirSync(this.folder, { withFileTypes: true });
    } catch {
      return [];
    }
    const named = new Set((this.db.prepare('SELECT secret_file FROM connectors').all() as Array<{ secret_file: string }>).map((row) => row.secret_file));
    if (options.kept) named.add(options.kept);
    const removed: string[] = [];
    for (const entry of entries) {
      if (!entry.isFile() || named.has(entry.name)) continue;
      if (!entry.name.endsWith('.json') && !(options.temporaries && entry.name.endsWith('.tmp'))) continue;
      fs.rmSync(path.join(this.folder, entry.name), { force: true });
      removed.push(entry.name);
    }
    return removed;
  }

  /** The connector a delivery uses: the newest saved. */
  current(): StoredConnector | undefined {
    const row = this.db.prepare('SELECT * FROM connectors ORDER BY updated_at DESC, rowid DESC LIMIT 1').get() as ConnectorRow | undefined;
    if (!row) return undefined;
    const secrets = JSON.parse(fs.readFileSync(path.join(this.folder, row.secret_file), 'utf8')) as Pick<StoredConnector, 'url' | 'headers'>;
    return { id: row.id, type: row.type, name: row.name, method: row.method, payloadTemplate: row.payload_template, ...secrets };
  }
}
