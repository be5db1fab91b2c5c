import type { WorkerDefinition } from '../types';

/** The seven built-in workers, in roster order. */
export const BUILTIN_WORKER_IDS = ['maya', 'alex', 'sam', 'lena', 'jordan', 'vera', 'miles'] as const;

export function isBuiltinWorkerId(id: string): boolean {
  return (BUILTIN_WORKER_IDS as readonly string[]).includes(id);
}

/**
 * Fresh copies each call: the registry appends custom workers to the list it is given.
 *
 * Vera and Miles hold the capabilities their lane actions name, but not the
 * one their lane's task type requires (project.create, repo.modify). Their
 * capabilities are kept as they are: widening them would let the verifier
 * and the IT technician write where their lanes only read. Their lanes' tasks
 * require the action's own capability instead (see laneCapability).
 */
export function builtinWorkerDefinitions(): WorkerDefinition[] {
  return [
    {
      id: 'maya',
      name: 'Maya',
      role: 'researcher',
      status: 'idle',
      color: '#C78B45',
      startPosition: { x: -6, y: 1, z: 1.2 },
      capabilities: ['web.search', 'analysis.synthesize'],
    },
    {
      id: 'alex',
      name: 'Alex',
      role: 'developer',
      status: 'idle',
      color: '#6C8CFF',
      startPosition: { x: -3, y: 1, z: 1.2 },
      capabilities: ['code.read', 'code.write', 'code.test', 'repo.inspect', 'repo.modify'],
    },
    {
      id: 'sam',
      name: 'Sam',
      role: 'content',
      status: 'idle',
      color: '#44BFAE',
      startPosition: { x: 0, y: 1, z: 1.2 },
      capabilities: ['content.create', 'email.send', 'calendar.manage'],
    },
    {
      id: 'lena',
      name: 'Lena',
      role: 'designer',
      status: 'idle',
      color: '#C44ED8',
      startPosition: { x: 3, y: 1, z: 1.2 },
      capabilities: [
        'design.create',
        'design.review',
        'ui.design',
        'image.generate',
        'image.edit',
        'asset.prepare',
        'brand.apply',
        'mockup.create',
      ],
    },
    {
      id: 'jordan',
      name: 'Justin',
      role: 'project',
      status: 'idle',
      color: '#4B9B68',
      startPosition: { x: 6, y: 1, z: 1.2 },
      capabilities: [
        'project.create',
        'project.plan',
        'project.review',
        'task.create',
        'task.assign',
        'task.sequence',
        'task.decompose',
        'worker.assign',
        'status.summarize',
        'blocker.detect',
        'schedule.inspect',
        'loop.create',
        'loop.run',
        'loop.manage',
        'workflow.design',
        'automation.design',
      ],
    },
    {
      id: 'vera',
      name: 'Vera',
      role: 'project',
      status: 'idle',
      color: '#9B63E8',
      startPosition: { x: 8, y: 1, z: 1.2 },
      capabilities: ['project.review', 'code.read', 'code.test', 'repo.inspect', 'design.review'],
    },
    {
      id: 'miles',
      name: 'Miles',
      role: 'developer',
      status: 'idle',
      color: '#27A9C7',
      startPosition: { x: -3.4, y: 1, z: 2.5 },
      capabilities: [
        'system.inspect',
        'software.audit',
        'workstation.diagnose',
        'workstation.repair',
        'connector.test',
        'code.read',
        'code.test',
        'repo.inspect',
      ],
    },
  ];
}
