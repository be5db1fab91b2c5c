// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from 'vitest';
import { EventBus } from '../event-bus';
import { Settings, SettingsKeys } from '../settings';
import type { TaskRecord } from '../types';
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

  it('restores saved tasks, failing the ones this page was running when it went away, and tolerates bad stored text', () => {
    const first = new TaskStore({ bus: new EventBus(), settings });
    const stored = (title: string, fields: Partial<TaskRecord>) => {
      const task = first.create(title, '', 'development');
      Object.assign(task, fields);
      first.update(task);
      return task;
    };
    stored('Running here', { status: 'in_progress' });
    stored('Mirrored turn', { status: 'in_progress', runtimeName: 'Codex' });
    stored('Queued', { status: 'assigned' });
    stored('Failed before', { status: 'failed', error: 'Model unavailable' });
    const restored = new TaskStore({ bus: new EventBus(), settings });
    expect(restored.getAll().map((t) => [t.title, t.status, t.error])).toEqual([
      ['Running here', 'failed', 'The office page was reloaded while this task ran'],
      // A runtime's own turn goes on without this page; its events finish it.
      ['Mirrored turn', 'in_progress', undefined],
      ['Queued', 'assigned', undefined],
      ['Failed before', 'failed', 'Model unavailable'],
    ]);
    restored.create('After', '', 'content');
    expect(restored.getAll().map((t) => t.title)).toEqual(['Running here', 'Mirrored turn', 'Queued', 'Failed before', 'After']);

    for (const bad of ['not json', '{"a":1}', '[null, 3, {"title":"no id"}]']) {
      localStorage.setItem(SettingsKeys.tasks, bad);
      expect(new TaskStore({ bus: new EventBus(), settings }).getAll()).toEqual([]);
    }
  });
});
