import fs from 'node:fs';
import path from 'node:path';
import { temporaryPrefix, writeFilesInside } from '../files/inside-folder.js';
import { HttpError } from '../http/errors.js';

/** What the tunnel runs with; the token never leaves the companion except into the client's environment. */
export interface TunnelSettings {
  hostname: string;
  token: string;
  enabled: boolean;
}

// A remotely managed tunnel's token is base64 text; anything with spaces or
// control characters is a paste gone wrong.
const TOKEN_PATTERN = /^[\x21-\x7e]+$/;
const HOST_PATTERN = /^(?=.{1,253}$)[a-z0-9](?:[a-z0-9-]*[a-z0-9])?(?:\.[a-z0-9](?:[a-z0-9-]*[a-z0-9])?)+$/;

/** The public hostname as "https://host", or a 400 that says what is wrong. */
export function normaliseHostname(input: string): string {
  const trimmed = input.trim();
  let url: URL;
  try {
    url = new URL(/^[a-z][a-z0-9+.-]*:\/\//i.test(trimmed) ? trimmed : `https://${trimmed}`);
  } catch {
    throw new HttpError(400, `"${trimmed}" is not a hostname; enter it as https://events.example.com.`);
  }
  const bare = url.pathname === '/' && !url.search && !url.hash && !url.username && !url.password && !url.port;
  if (url.protocol !== 'https:' || !bare || !HOST_PATTERN.test(url.hostname)) {
    throw new HttpError(400, `"${trimmed}" is not a public hostname; enter only the name, as https://events.example.com.`);
  }
  return `https://${url.hostname}`;
}

export function checkTunnelToken(input: string): string {
  const token = input.trim();
  if (!TOKEN_PATTERN.test(token)) throw new HttpError(400, 'The tunnel token holds spaces or other characters a tunnel token never has; paste it again.');
  return token;
}

/** The tunnel's settings in a file of mode 0600, in a folder of mode 0700 under the data folder. */
export class TunnelSettingsFile {
  readonly folder: string;
  private readonly file: string;

  constructor(options: { dataDir: string }) {
    this.folder = path.join(options.dataDir, 'tunnel');
    this.file = path.join(this.folder, 'settings.json');
  }

  read(): TunnelSettings | undefined {
    try {
      const stored = JSON.parse(fs.readFileSync(this.file, 'utf8')) as Partial<TunnelSettings>;
      if (typeof stored.hostname !== 'string' || typeof stored.token !== 'string') return undefined;
      return { hostname: stored.hostname, token: stored.token, enabled: stored.enabled !== false };
    } catch {
      return undefined;
    }
  }

  write(settings: TunnelSettings): void {
    fs.mkdirSync(this.folder, { recursive: true, mode: 0o700 });
    writeFilesInside(this.folder, [{ path: path.basename(this.file), content: JSON.stringify(settings) }], { mode: 0o600 });
  }

  /** Removes temporary copies of the settings (they hold the token) that a crash or a full disk left; run at start. */
  removeLeftovers(): string[] {
    const base = path.basename(this.file);
    let names: fs.Dirent[];
    try {
      names = fs.readdirSync(this.folder, { withFileTypes: true });
    } catch {
      return [];
    }
    const leftovers = names
      .filter((entry) => entry.isFile() && (entry.name === `${base}.tmp` || (entry.name.startsWith(temporaryPrefix(base)) && entry.name.endsWith('.tmp'))))
      .map((entry) => entry.name);
    for (const name of leftovers) fs.rmSync(path.join(this.folder, name), { force: true });
    return leftovers;
  }
}
