import { expect, it } from 'vitest';
import { BUILTIN_OFFICE_WORKERS } from '@tellaro/protocol/office-workers';
import { builtinLaneProfiles } from '../lanes/builtin-profiles';
import { builtinWorkerDefinitions } from './builtin-workers';
import { taskTypeForWorker } from './task-routing';

// Codex's skills and the office's MCP tools are told about the built-in workers through the
// protocol's table; a worker reported with the wrong id or task type lands at the wrong desk or nowhere.
it('the built-in workers runtimes are told about are the office roster: ids, starting names and lane task types', () => {
  const lanes = new Map(builtinLaneProfiles().map((lane) => [lane.id, lane]));
  expect(BUILTIN_OFFICE_WORKERS.map(({ id, name, taskType }) => ({ id, name, taskType }))).toEqual(
    builtinWorkerDefinitions().map(({ id, name }) => ({ id, name, taskType: lanes.get(id)?.taskType })),
  );
  // A started turn that names no task type goes to the same lane.
  for (const worker of BUILTIN_OFFICE_WORKERS) expect(taskTypeForWorker(worker.id), worker.id).toBe(worker.taskType);
});
