import type { OfficeCommandPlan } from '@tellaro/protocol/office-commands';
import { ROUTES } from '@tellaro/protocol/paths';

export type { OfficeCommandPlan };

/**
 * Sends a plan without waiting for or reading the answer: a missing route, a
 * refusal or an absent companion changes nothing the user sees.
 */
export function sendOfficeCommandsQuietly(plan: OfficeCommandPlan, fetchFn: typeof fetch = (input, init) => fetch(input, init)): void {
  try {
    void fetchFn(ROUTES.officeCommands, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify(plan),
    }).catch(() => undefined);
  } catch {
    /* no fetch at all: nothing to tell */
  }
}
