import path from 'node:path';
import fastifyStatic from '@fastify/static';
import type { FastifyReply, FastifyRequest } from 'fastify';
import { isLocalApiPath } from '@tellaro/protocol/paths';
import type { CompanionServer } from './companion-server.js';

const OFFICE_PAGE = 'index.html';

/** The path below `root` that a URL path names, or null when it would leave it. */
export function pathInside(root: string, urlPath: string): string | null {
  let decoded: string;
  try {
    decoded = decodeURIComponent(urlPath);
  } catch {
    return null;
  }
  if (decoded.includes('\0')) return null;
  const full = path.resolve(root, `.${path.posix.normalize(`/${decoded}`)}`);
  if (full !== root && !full.startsWith(root + path.sep)) return null;
  return path.relative(root, full);
}

const pathnameOf = (request: FastifyRequest) => request.url.split('?')[0];

/**
 * A page load of the single-page view: GET or HEAD of a path without a file
 * extension, or anything the browser asks for as a page. A script, style or
 * model that is missing is a 404, never the page in its place.
 */
export function isNavigation(request: FastifyRequest): boolean {
  if (request.method !== 'GET' && request.method !== 'HEAD') return false;
  const pathname = pathnameOf(request);
  if (isLocalApiPath(pathname)) return false;
  return path.posix.extname(pathname) === '' || (request.headers.accept ?? '').includes('text/html');
}

export interface OfficeStatic {
  /** Serves the office page for a navigation no file answered; null for anything else. */
  navigationFallback(request: FastifyRequest, reply: FastifyReply): FastifyReply | null;
}

/**
 * Serves the built office view at / for the browser mode through
 * @fastify/static: asynchronous file reads, ETag and Last-Modified with 304
 * answers, and its own table of content types.
 */
export function installOfficeStatic(app: CompanionServer, officeDir: string): OfficeStatic {
  const root = path.resolve(officeDir);
  // serve: false — only reply.sendFile; the route below decides what a path means.
  // index: false — directories are never looked into (the page is named explicitly).
  void app.register(fastifyStatic, { root, serve: false, index: false, cacheControl: false });

  // Each response revalidates, so a rebuilt view is picked up on the next load.
  const sendFromOffice = (reply: FastifyReply, file: string) => reply.header('cache-control', 'no-cache').sendFile(file);
  const fellBack = new WeakSet<FastifyRequest>();

  app.route({
    method: ['GET', 'HEAD'],
    url: '/*',
    handler: (request, reply) => {
      const pathname = pathnameOf(request);
      if (isLocalApiPath(pathname)) return reply.callNotFound();
      const file = pathInside(root, pathname);
      if (file === null) return reply.callNotFound();
      if (file === '' || pathname.endsWith('/')) return sendFromOffice(reply, OFFICE_PAGE);
      // A missing file comes back through the not-found handler, which decides on the page.
      return sendFromOffice(reply, file);
    },
  });

  return {
    navigationFallback(request, reply) {
      if (!isNavigation(request) || fellBack.has(request)) return null;
      // Without a built office page, the second miss is a plain 404.
      fellBack.add(request);
      return sendFromOffice(reply, OFFICE_PAGE);
    },
  };
}
