// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from 'vitest';
import { EventBus } from '../event-bus';
import { Settings, SettingsKeys } from '../settings';
import { TaskStore } from './task-store';

const settings = new Settings(localStorage);

beforeEach(() => localStorage.clear());

function recordingBus() {
  const bus = new EventBus();
  const seen: string[] = [];
  bus.on('TASK_CREATED', (t) => seen.push(`created ${t.title}`));
  bus.on('METRICS_CHANGED', () => seen.push('metrics'));
  return { bus, seen };
}

describe('TaskStore', () => {
  it('creates pending tasks with fresh ids, announces them and persists the whole list in order', () => {
    const { bus, seen } = recordingBus();
    const store = new TaskStore({ bus, settings });
    const a = store.create('A', 'first', 'research', '/repo', [
      { id: 'i1', createdAt: 1, workerId: 'maya', type: 'note', title: 'N', content: 'c' },
    ]);
    const b = store.create('B', 'second', 'design', '  ');
    expect(a.id).toMatch(/^[0-9a-f-]{36}$/);
    expect(a.id).not.toBe(b.id);
    expect(a).toMatchObject({ status: 'pending', workspacePath: '/repo', contextItems: [{ id: 'i1' }] });
    expect('workspacePath' in b).toBe(false);
    expect(seen).toEqual(['created A', 'metrics', 'created B', 'metrics']);
    expect(JSON.parse(localStorage.getItem(SettingsKeys.tasks)!).map((t: { title: string }) => t.title)).toEqual([
      'A',
      'B',
    ]);
    expect(store.getById(a.id)).toBe(a);
  });

  it('update replaces the stored object in place and keeps store order', () => {
    const store = new TaskStore({ bus: new EventBus(), settings });
    const a = store.create('A', '', 'research');
    store.create('B', '', 'research');
    const replacement = { ...a, title: 'A2' };
    store.update(replacement);
    expect(store.getAll().map((t) => t.title)).toEqual(['A2', 'B']);
    expect(store.getById(a.id)).toBe(replacement);
  });

  it('restores saved tasks as they were, unfinished ones included, and tolerates bad stored text', () => {
    const first = new TaskStore({ bus: new EventBus(), settings });
    const running = first.create('Running', '', 'development');
    running.status = 'in_progress';
    first.update(running);
    const restored = new TaskStore({ bus: new EventBus(), settings });
    expect(restored.getAll()).toEqual([expect.objectContaining({ id: running.id, status: 'in_progress' })]);
    restored.create('After', '', 'content');
    expect(restored.getAll().map((t) => t.title)).toEqual(['Running', 'After']);

    for (const bad of ['not json', '{"a":1}', '[null, 3, {"title":"no id"}]']) {
      localStorage.setItem(SettingsKeys.tasks, bad);
      expect(new TaskStore({ bus: new EventBus(), settings }).getAll()).toEqual([]);
    }
  });
});
