// What the app's secret costs a request: two companions built from the same
// code in one process, one checking the secret and one not, asked in turn for
// the same small answer, so the machine's noise falls on both alike. Bundled
// and run by run.mjs; prints the latencies as JSON.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { ROUTES } from '@tellaro/protocol/paths';
import { buildApp, type CompanionApp } from '../../companion/src/app.ts';
import { openDatabase } from '../../companion/src/db/database.ts';
import { ensureTokenFile } from '../../companion/src/local-api-token.ts';

const [root, countText] = process.argv.slice(2);
const REQUESTS = Number(countText);
const WARM_UP = Math.floor(REQUESTS / 10);
const now = () => performance.now();

interface Variant {
  name: 'checked' | 'unchecked';
  app: CompanionApp;
  headers: Record<string, string>;
  http: number[];
  inject: number[];
}

async function start(name: Variant['name']): Promise<Variant> {
  const dataDir = path.join(root, name);
  const officeDir = path.join(root, 'office');
  fs.mkdirSync(officeDir, { recursive: true });
  const db = openDatabase(dataDir);
  const token = ensureTokenFile(dataDir);
  const app = buildApp({
    config: {
      port: 0,
      eventsPort: 0,
      dataDir,
      workspace: root,
      codexEntrypoint: 'codex',
      cloudflaredEntrypoint: 'cloudflared',
      officeDir,
      modelRetryLimitMs: 60_000,
      turnStallMs: 600_000,
      localApiToken: token,
    },
    db,
    logger: false,
    requireSecret: name === 'checked',
  });
  await app.app.listen({ host: '127.0.0.1', port: 0 });
  // The unchecked one gets the header too, so both parse the same request.
  return { name, app, headers: { authorization: `Bearer ${token}` }, http: [], inject: [] };
}

const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });

function overHttp(variant: Variant): Promise<number> {
  const began = now();
  return new Promise((resolve, reject) => {
    const request = http.get(
      { host: '127.0.0.1', port: variant.app.port(), path: ROUTES.capturesPending, headers: variant.headers, agent },
      (response) => {
        response.resume();
        response.on('end', () => (response.statusCode === 200 ? resolve(now() - began) : reject(new Error(`${variant.name}: ${response.statusCode}`))));
      },
    );
    request.on('error', reject);
  });
}

async function inProcess(variant: Variant): Promise<number> {
  const began = now();
  // The Host the origin guard expects, as a real request to the port carries it.
  const headers = { ...variant.headers, host: `127.0.0.1:${variant.app.port()}` };
  const response = await variant.app.app.inject({ method: 'GET', url: ROUTES.capturesPending, headers });
  if (response.statusCode !== 200) throw new Error(`${variant.name}: ${response.statusCode}`);
  return now() - began;
}

const variants = [await start('checked'), await start('unchecked')];
for (let i = 0; i < REQUESTS; i++) {
  // Alternating who goes first, so neither always follows the other's garbage.
  const order = i % 2 === 0 ? variants : [...variants].reverse();
  for (const variant of order) {
    const [viaHttp, viaInject] = [await overHttp(variant), await inProcess(variant)];
    if (i >= WARM_UP) {
      variant.http.push(viaHttp);
      variant.inject.push(viaInject);
    }
  }
}
agent.destroy();
for (const variant of variants) await variant.app.app.close();
process.stdout.write(JSON.stringify(Object.fromEntries(variants.map((v) => [v.name, { http: v.http, inject: v.inject }]))));
