import { describe, expect, it } from 'vitest';
import { builtinWorkerDefinitions } from '../roster/builtin-workers';
import { builtinLaneProfiles } from './builtin-profiles';
import { laneCapability } from './lane-capability';

const workers = builtinWorkerDefinitions();
const profiles = builtinLaneProfiles();
const worker = (id: string) => workers.find((w) => w.id === id)!;
const profile = (id: string) => profiles.find((p) => p.id === id)!;

describe('the capability a lane task requires', () => {
  it('lets every built-in worker run every action of its own lane', () => {
    const refused = profiles.flatMap((p) =>
      p.actions.filter((a) => !laneCapability(worker(p.id), p, a).ok).map((a) => `${p.id}:${a.id}`),
    );
    expect(refused).toEqual([]);
  });

  it.each([
    // Lanes whose worker holds the task type's capability keep it, whatever the action.
    ['alex', 'development.review', 'repo.modify'],
    ['maya', 'research.report', 'web.search'],
    ['jordan', 'project.progress', 'project.create'],
    // The verifier reviews; the IT technician diagnoses, audits and tests read-only work, and repairs.
    ['vera', 'verification.review', 'project.review'],
    ['vera', 'verification.tests', 'project.review'],
    ['miles', 'it.diagnose', 'workstation.diagnose'],
    ['miles', 'it.audit', 'software.audit'],
    ['miles', 'it.connectors', 'connector.test'],
    ['miles', 'it.repair', 'workstation.repair'],
  ])('%s: %s requires %s', (workerId, actionId, capability) => {
    const lane = profile(workerId);
    const action = lane.actions.find((a) => a.id === actionId)!;
    expect(laneCapability(worker(workerId), lane, action)).toEqual({ ok: true, capability });
  });

  it('gives a hand-off without an action the first kind of work the worker can do', () => {
    expect(laneCapability(worker('vera'), profile('vera'))).toEqual({ ok: true, capability: 'project.review' });
    expect(laneCapability(worker('miles'), profile('miles'))).toEqual({ ok: true, capability: 'workstation.diagnose' });
  });

  it('refuses when the worker truly lacks what the work needs', () => {
    const repairOnly = { name: 'Robin', capabilities: ['workstation.diagnose'] };
    const miles = profile('miles');
    const repair = miles.actions.find((a) => a.id === 'it.repair')!;
    expect(laneCapability(repairOnly, miles, repair)).toEqual({ ok: false, message: 'Robin lacks the required capability' });
    expect(laneCapability({ name: 'Nobody', capabilities: [] }, profile('vera'))).toEqual({
      ok: false,
      message: 'Nobody lacks the required capability',
    });
  });
});
