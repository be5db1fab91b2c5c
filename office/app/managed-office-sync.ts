import { ROUTES } from '@tellaro/protocol/paths';
import type { ManagedStateSyncOptions } from '../core/managed-office/managed-state-sync';
import { resolveCompanionUrl } from './routing';

/**
 * GETs the managed office state, sending the last tag so an unchanged state
 * is a 304 with no body. The browser's cache is bypassed: the tag is ours.
 */
export function managedStateLoader(http: typeof fetch = (input, init) => globalThis.fetch(input, init)): ManagedStateSyncOptions['load'] {
  return async (etag) => {
    const response = await http(resolveCompanionUrl(ROUTES.officeCommandsState), {
      cache: 'no-store',
      headers: etag ? { 'if-none-match': etag } : {},
    });
    return { ok: response.ok, etag: response.headers.get('etag'), json: () => response.json() };
  };
}
