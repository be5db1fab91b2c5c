import { WORKER_ROLES, type OfficeRosterReport, type WorkerRole } from '@tellaro/protocol/office-commands';
import { BUILTIN_OFFICE_WORKERS } from '@tellaro/protocol/office-workers';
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

/** What the roster report needs of the worker registry. */
export interface RosterSource {
  getAll(): Array<{ id: string; record: { name: string } }>;
  getDefinition(workerId: string): { role?: string } | undefined;
  getAliases(workerId: string): string[];
}

/** The office's own workers for the companion: every one but the built-in, each with a role a plan knows. */
export function officeRoster(workers: RosterSource, http: typeof fetch = (input, init) => globalThis.fetch(input, init)): NonNullable<ManagedStateSyncOptions['roster']> {
  const builtin = new Set(BUILTIN_OFFICE_WORKERS.map((worker) => worker.id));
  return {
    list: () =>
      workers.getAll().flatMap(({ id, record }) => {
        const role = workers.getDefinition(id)?.role;
        if (builtin.has(id) || !WORKER_ROLES.includes(role as WorkerRole)) return [];
        return [{ id, name: record.name, role: role as WorkerRole, aliases: workers.getAliases(id) }];
      }),
    async post(report: OfficeRosterReport) {
      const response = await http(resolveCompanionUrl(ROUTES.officeRoster), {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify(report),
      });
      if (!response.ok) throw new Error(`The companion refused the roster (${response.status}).`);
    },
  };
}
