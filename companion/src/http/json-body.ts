import type { FastifyInstance } from 'fastify';
import { HttpError } from './errors.js';

/**
 * Deeper than any body the office, Codex or an outside tool sends, and far
 * below what the JSON, validation and logging code can recurse through.
 */
export const MAX_JSON_DEPTH = 64;

const QUOTE = 0x22;
const BACKSLASH = 0x5c;
const OPENERS = new Set([0x5b, 0x7b]);
const CLOSERS = new Set([0x5d, 0x7d]);

/**
 * Whether a JSON text nests arrays and objects deeper than `max`, counted
 * without parsing it. Strings are skipped with indexOf, so a large capture
 * (one long data URL) costs little.
 */
export function nestsDeeperThan(text: string, max: number): boolean {
  let depth = 0;
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    if (code === QUOTE) {
      let end = i;
      do {
        end = text.indexOf('"', end + 1);
        if (end < 0) return false; // unterminated: the parser says so
      } while (escaped(text, end));
      i = end;
    } else if (OPENERS.has(code)) {
      if (++depth > max) return true;
    } else if (CLOSERS.has(code)) {
      depth--;
    }
  }
  return false;
}

/** A quote preceded by an odd number of backslashes belongs to the string. */
function escaped(text: string, quote: number): boolean {
  let backslashes = 0;
  for (let k = quote - 1; k >= 0 && text.charCodeAt(k) === BACKSLASH; k--) backslashes++;
  return backslashes % 2 === 1;
}

/**
 * JSON bodies are parsed by Fastify's own parser (with its guard against
 * prototype poisoning), after a check of their nesting: a body nested
 * thousands deep is a 400 with a sentence, not a stack overflow later.
 */
export function installJsonBodyParser(app: FastifyInstance): void {
  const parse = app.getDefaultJsonParser('error', 'error');
  app.removeContentTypeParser('application/json');
  app.addContentTypeParser('application/json', { parseAs: 'string' }, (request, body, done) => {
    const text = typeof body === 'string' ? body : body.toString('utf8');
    if (nestsDeeperThan(text, MAX_JSON_DEPTH)) {
      done(new HttpError(400, `The request body nests arrays and objects more than ${MAX_JSON_DEPTH} levels deep; send a flatter body.`), undefined);
      return;
    }
    parse(request, text, done);
  });
}
