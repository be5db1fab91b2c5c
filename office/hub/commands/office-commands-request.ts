/** A plan of office commands, as the companion's command route takes it. */
export interface OfficeCommandPlan {
  source: string;
  commands: { action: string; parameters?: Record<string, unknown> }[];
}

export const OFFICE_COMMANDS_PATH = '/local-api/office/commands';

/**
 * Sends a plan without waiting for or reading the answer: a missing route, a
 * refusal or an absent companion changes nothing the user sees.
 */
export function sendOfficeCommandsQuietly(plan: OfficeCommandPlan, fetchFn: typeof fetch = (input, init) => fetch(input, init)): void {
  try {
    void fetchFn(OFFICE_COMMANDS_PATH, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify(plan),
    }).catch(() => undefined);
  } catch {
    /* no fetch at all: nothing to tell */
  }
}
