/** A ready, manually started loop as the office stores it, for tests that seed a page's storage. */
export function storedLoop(id: string, name: string) {
  const stamp = '2026-01-01T00:00:00.000Z';
  return {
    id,
    name,
    ownerWorkerId: 'alex',
    trigger: { type: 'manual' },
    steps: [{ id: 'work', type: 'codex.task', name: 'Work', config: {} }],
    maxIterations: 3,
    maxRuntimeMinutes: 30,
    stopOnError: true,
    status: 'ready',
    createdAt: stamp,
    updatedAt: stamp,
  };
}
