import fs from 'node:fs';
import path from 'node:path';
import type { FastifyInstance } from 'fastify';

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json; charset=utf-8',
  '.map': 'application/json; charset=utf-8',
  '.txt': 'text/plain; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.jpeg': 'image/jpeg',
  '.webp': 'image/webp',
  '.gif': 'image/gif',
  '.ico': 'image/x-icon',
  '.glb': 'model/gltf-binary',
  '.gltf': 'model/gltf+json',
  '.bin': 'application/octet-stream',
  '.env': 'application/octet-stream',
  '.wasm': 'application/wasm',
  '.woff2': 'font/woff2',
  '.woff': 'font/woff',
  '.mp3': 'audio/mpeg',
  '.ogg': 'audio/ogg',
  '.wav': 'audio/wav',
};

/** Resolves a URL path inside `root`, or null when it would leave it. */
export function resolveInside(root: string, urlPath: string): string | null {
  let decoded: string;
  try {
    decoded = decodeURIComponent(urlPath);
  } catch {
    return null;
  }
  if (decoded.includes('\0')) return null;
  const full = path.resolve(root, `.${path.posix.normalize(`/${decoded}`)}`);
  return full === root || full.startsWith(root + path.sep) ? full : null;
}

function regularFile(file: string): fs.Stats | null {
  try {
    const stat = fs.statSync(file);
    return stat.isFile() ? stat : null;
  } catch {
    return null;
  }
}

/**
 * Serves the built office view at / for the browser mode: files as they are,
 * any other path without a file extension falls back to index.html.
 */
export function installOfficeStatic(app: FastifyInstance, officeDir: string): void {
  const root = path.resolve(officeDir);
  const handler = async (request: any, reply: any) => {
    const urlPath: string = request.url.split('?')[0];
    if (urlPath === '/local-api' || urlPath.startsWith('/local-api/')) {
      return reply.code(404).send({ error: `There is no ${request.method} ${urlPath} here.` });
    }
    let file = resolveInside(root, urlPath.endsWith('/') ? `${urlPath}index.html` : urlPath);
    let stat = file ? regularFile(file) : null;
    if (!stat && file && path.extname(file) === '') {
      file = path.join(root, 'index.html');
      stat = regularFile(file);
    }
    if (!file || !stat) {
      return reply.code(404).send({ error: `There is no ${request.method} ${urlPath} here.` });
    }
    reply.header('content-type', TYPES[path.extname(file).toLowerCase()] ?? 'application/octet-stream');
    reply.header('content-length', stat.size);
    reply.header('cache-control', 'no-cache');
    if (request.method === 'HEAD') return reply.send();
    return reply.send(fs.createReadStream(file));
  };
  app.get('/*', handler);
}
