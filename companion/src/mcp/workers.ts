import { BUILTIN_OFFICE_WORKERS, findBuiltinOfficeWorker } from '@tellaro/protocol/office-workers';

/** Who a report is for, as the office knows the worker. */
export interface ReportedWorker {
  id: string;
  /** False for an id this script cannot check: a worker the user added in the office. */
  builtin: boolean;
}

/** What a permanent id of a worker added in the office can look like (lower-case handle, at most 28 characters). */
const ADDED_WORKER_ID = /^[a-z0-9-]{1,28}$/;

const BUILTIN_IDS = BUILTIN_OFFICE_WORKERS.map((worker) => worker.id).join(', ');

/**
 * The office drops events for ids it does not know without a word, so a name
 * is turned into the id here, and text that cannot be an id is refused.
 */
export function resolveReportedWorker(text: string): ReportedWorker {
  const builtin = findBuiltinOfficeWorker(text);
  if (builtin) return { id: builtin.id, builtin: true };
  const handle = text.trim().toLowerCase().replace(/^@/, '');
  if (ADDED_WORKER_ID.test(handle)) return { id: handle, builtin: false };
  throw new Error(
    `"${text}" is not a worker id. Use one of ${BUILTIN_IDS}, or the permanent id of a worker added in the office ` +
      '(lower-case letters, digits and "-", shown as @id in the office).',
  );
}

/** Said with every report for a worker this script cannot check. */
export function addedWorkerNote(worker: ReportedWorker): string {
  if (worker.builtin) return '';
  return (
    ` ${worker.id} is not a built-in worker: the office shows the report only if a worker added there has ` +
    `the permanent id ${worker.id} (an alias set in the office does not work here).`
  );
}
