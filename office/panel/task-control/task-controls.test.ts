// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { AdapterRegistry } from '../../core/execution/adapter-registry';
import { ToolOperator } from '../../core/execution/tool-operator';
import { TASK_PAUSE_MS } from '../../core/tasks/task-scheduler';
import { deferred, scriptedAdapter, type ScriptedEvent } from '../../test-support/office-fixture';
import { panelFixture } from '../../test-support/panel-fixture';

beforeEach(() => {
  localStorage.clear();
  vi.useFakeTimers();
  return () => vi.useRealTimers();
});

/** A panel over a real scheduler whose runs start and then wait for a model that never answers. */
function runningOffice() {
  const adapters = new AdapterRegistry();
  const scripted = scriptedAdapter(
    () =>
      (async function* (): AsyncIterable<ScriptedEvent> {
        yield { type: 'started', message: 'Codex started', sandbox: 'workspace-write', workspacePath: '/w' };
        await deferred().promise;
      })(),
  );
  adapters.register(scripted.adapter);
  let operator: ToolOperator | undefined;
  const f = panelFixture({ toolOperator: { execute: (...args) => operator!.execute(...args) } });
  operator = new ToolOperator(adapters, f.bus);
  return { f, scripted };
}

async function settle(f: ReturnType<typeof panelFixture>) {
  await vi.advanceTimersByTimeAsync(0);
  f.flushFrames();
}

describe('run controls in the worker panel', () => {
  it('stops the running task from its Stop button: the run is aborted and the task fails as stopped', async () => {
    const { f, scripted } = runningOffice();
    f.select('alex');
    const task = f.scheduler!.createTask('Fix login', 'It fails', 'development', '/w', 'alex');
    await settle(f);

    const card = f.$('[data-card="active-task"]')!;
    expect(card.querySelector('strong')!.textContent).toBe('Fix login');
    const stop = card.querySelector<HTMLButtonElement>('[data-action="task-stop"]')!;
    expect(stop.textContent).toBe('Stop');
    stop.click();
    expect(scripted.requests[0].signal?.aborted).toBe(true);
    await settle(f);

    expect(task.status).toBe('failed');
    expect(f.toasts()).toContain('Alex: Stopped by you');
    expect(f.$('[data-action="task-stop"]')).toBeNull();
    expect(f.$('[data-card="live-activity"] strong')!.textContent).toBe('Stopped by you');
    // The worker is free again after the usual pause.
    await vi.advanceTimersByTimeAsync(TASK_PAUSE_MS);
    f.flushFrames();
    expect(f.workers.getById('alex')!.record.status).toBe('idle');
    expect(f.$('[data-card="active-task"] strong')!.textContent).toBe('No active task');
  });

  it('lists queued tasks under the running one and removes one from the queue, keeping it in the work history as failed', async () => {
    const { f, scripted } = runningOffice();
    f.select('alex');
    f.scheduler!.createTask('First', 'a', 'development', '/w', 'alex');
    const second = f.scheduler!.createTask('Second', 'b', 'development', '/w', 'alex');
    const third = f.scheduler!.createTask('Third', 'c', 'development', '/w', 'alex');
    await settle(f);

    const queued = () => f.$$('[data-queued-task]').map((li) => li.querySelector('span')!.textContent);
    expect(queued()).toEqual(['Second', 'Third']);
    f.click(`[data-action="task-remove"][data-task="${second.id}"]`);
    await settle(f);
    expect(queued()).toEqual(['Third']);
    expect(f.tasks.getById(second.id)).toMatchObject({ status: 'failed', error: 'Removed from the queue' });
    expect(f.toasts()).toContain('Removed “Second” from the queue');
    f.click('[data-view="work"]');
    f.flushFrames();
    expect(f.$(`.wp-work-card[data-task="${second.id}"] small`)!.textContent).toContain('failed');
    f.click('[data-view="overview"]');
    f.flushFrames();

    // Stopping the first runs the one left in the queue, never the removed one.
    f.click('[data-action="task-stop"]');
    await vi.advanceTimersByTimeAsync(TASK_PAUSE_MS);
    f.flushFrames();
    expect(scripted.requests.map((r) => r.task.title)).toEqual(['First', 'Third']);
    expect(f.$('[data-card="active-task"] strong')!.textContent).toBe('Third');
    expect(f.$(`[data-action="task-stop"][data-task="${third.id}"]`)).not.toBeNull();
    expect(queued()).toEqual([]);
  });

  it('shows the status and the reason in the result dialog of a stopped, a removed and a failed task', async () => {
    const { f } = runningOffice();
    f.select('alex');
    const stopped = f.scheduler!.createTask('Fix login', 'It fails', 'development', '/w', 'alex');
    const removed = f.scheduler!.createTask('Tidy up', 'Later', 'development', '/w', 'alex');
    await settle(f);
    f.scheduler!.removeQueuedTask(removed.id);
    f.scheduler!.stopTask(stopped.id);
    await settle(f);
    // A turn whose model refused it, stored before a reload.
    const refused = f.tasks.create('Summarise', 'Notes', 'development', '/w');
    Object.assign(refused, { status: 'failed', assignedWorkerId: 'alex', error: 'Model unavailable' });
    f.tasks.update(refused);
    f.click('[data-view="work"]');
    f.flushFrames();

    for (const [task, text] of [
      [stopped, 'Failed: Stopped by you'],
      [removed, 'Failed: Removed from the queue'],
      [refused, 'Failed: Model unavailable'],
    ] as const) {
      f.openResult(task.id);
      expect([f.$('#result-status')!.textContent, f.$('#result-text')!.textContent], task.title).toEqual(['failed', text]);
      expect(f.$('#result-time')!.textContent).not.toBe('Completed');
    }
  });

  it('offers no Stop for work the office did not start (a turn mirrored from the companion)', async () => {
    const { f } = runningOffice();
    f.select('alex');
    const mirrored = f.tasks.create('Terminal turn', 'x', 'development');
    mirrored.assignedWorkerId = 'alex';
    mirrored.status = 'in_progress';
    f.tasks.update(mirrored);
    f.workers.getById('alex')!.record.currentTaskId = mirrored.id;
    f.bus.emit('TASK_STARTED', mirrored);
    await settle(f);
    expect(f.$('[data-card="active-task"] strong')!.textContent).toBe('Terminal turn');
    expect(f.$('[data-run-controls]')).toBeNull();
  });
});
