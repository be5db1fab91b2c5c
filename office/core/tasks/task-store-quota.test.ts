// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { EventBus } from '../event-bus';
import { Settings, SettingsKeys, type WriteFailure } from '../settings';
import type { TaskRecord } from '../types';
import { LimitedStore } from '../../test-support/limited-store';
import { TaskStore } from './task-store';

const BIG = 'r'.repeat(2_000);

/** A task store over a store of `maxChars`, with `finished` old tasks whose results are BIG. */
function fullOffice(maxChars: number, finished = 3) {
  const store = new LimitedStore({ maxChars });
  const settings = new Settings(store);
  const failures: WriteFailure[] = [];
  settings.onWriteFailure((f) => failures.push(f));
  const tasks = new TaskStore({ bus: new EventBus(), settings });
  const old: TaskRecord[] = [];
  for (let i = 0; i < finished; i++) {
    const task = tasks.create(`Old ${i}`, 'done long ago', 'research');
    task.createdAt = 1_000 + i;
    task.status = i === 1 ? 'failed' : 'completed';
    task.result = BIG;
    task.contextItems = [{ id: `c${i}`, createdAt: 1, workerId: 'maya', type: 'note', title: 'Context', content: BIG }];
    tasks.update(task);
    old.push(task);
  }
  const stored = () => JSON.parse(store.getItem(SettingsKeys.tasks) ?? '[]') as TaskRecord[];
  return { store, settings, tasks, old, failures, stored };
}

describe('task list in a store that fills up', () => {
  it('drops the results and context of the oldest finished tasks first, just enough for the newest', async () => {
    // Room for the three old tasks in full, not for a fourth big result beside them.
    const o = fullOffice(15_000);
    expect(o.failures).toEqual([]);
    const newest = o.tasks.create('New', 'just now', 'research');
    newest.status = 'completed';
    newest.result = BIG;
    o.tasks.update(newest);

    const saved = o.stored();
    expect(saved.map((t) => t.title)).toEqual(['Old 0', 'Old 1', 'Old 2', 'New']);
    expect(saved.map((t) => [t.result !== undefined, t.contextItems !== undefined])).toEqual([
      [false, false],
      [true, true],
      [true, true],
      [true, false],
    ]);
    expect(saved[3].result).toBe(BIG);
    // The records in memory match what was saved, so the next change does not fail again.
    expect(o.old[0].result).toBeUndefined();
    expect(o.failures).toEqual([]);
    expect(o.store.used()).toBeLessThanOrEqual(15_000);
  });

  it('never prunes unfinished work or the newest task, and reports once what still does not fit', () => {
    const o = fullOffice(15_000, 0);
    const running = o.tasks.create('Running', 'still going', 'research');
    running.status = 'in_progress';
    running.contextItems = [{ id: 'c', createdAt: 1, workerId: 'maya', type: 'note', title: 'Context', content: 'x'.repeat(9_000) }];
    o.tasks.update(running);
    const newest = o.tasks.create('Newest', 'huge', 'research');
    newest.status = 'completed';
    newest.result = 'y'.repeat(9_000);
    o.tasks.update(newest);
    o.tasks.update(newest);

    expect(running.contextItems).toHaveLength(1);
    expect(newest.result).toHaveLength(9_000);
    expect(o.stored().map((t) => t.title)).toEqual(['Running', 'Newest']);
    expect(o.stored()[1].result).toBeUndefined(); // the last write that fitted
    expect(o.store.refused).toBe(2);
    expect(o.failures).toEqual([{ key: SettingsKeys.tasks, full: true }]);
  });

  it('prunes nothing in a store that refuses every write, and reports that once', () => {
    const store = new LimitedStore({ maxChars: 1e9, refuseAll: true });
    const settings = new Settings(store);
    const failures: WriteFailure[] = [];
    const tasks = new TaskStore({ bus: new EventBus(), settings });
    const task = tasks.create('One', 'x', 'research');
    task.status = 'completed';
    task.result = BIG;
    tasks.update(task);
    tasks.create('Two', 'y', 'research');
    settings.writeText(SettingsKeys.officeName, 'Office');
    settings.onWriteFailure((f) => failures.push(f));
    expect(task.result).toBe(BIG);
    expect(failures).toEqual([{ key: SettingsKeys.tasks, full: false }]);
  });
});
