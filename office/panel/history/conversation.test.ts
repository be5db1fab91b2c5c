import { describe, expect, it } from 'vitest';
import type { TaskRecord } from '../../core/types';
import { conversationBefore } from './result-dialog';
import { tokensUsed } from './work-history';

const task = (id: string, extra: Partial<TaskRecord>): TaskRecord => ({
  id,
  title: `Title ${id}`,
  description: `Asked ${id}`,
  type: 'research',
  status: 'completed',
  createdAt: 0,
  result: `Answered ${id}`,
  ...extra,
});

describe('conversationBefore', () => {
  it('lists the turns a reply continues, oldest first, each with what was asked and answered', () => {
    const tasks = [task('a', {}), task('b', { continuesTaskId: 'a' }), task('c', { continuesTaskId: 'b' })];
    const byId = (id: string) => tasks.find((t) => t.id === id);
    expect(conversationBefore(tasks[2], byId)).toEqual([
      { asked: 'Asked a', answered: 'Answered a' },
      { asked: 'Asked b', answered: 'Answered b' },
    ]);
    expect(conversationBefore(tasks[0], byId)).toEqual([]);
  });

  it('ends at a link that loops back or leads nowhere', () => {
    const tasks = [task('a', { continuesTaskId: 'b' }), task('b', { continuesTaskId: 'a' }), task('c', { continuesTaskId: 'gone' })];
    const byId = (id: string) => tasks.find((t) => t.id === id);
    expect(conversationBefore(tasks[0], byId)).toEqual([{ asked: 'Asked b', answered: 'Answered b' }]);
    expect(conversationBefore(tasks[2], byId)).toEqual([]);
  });
});

describe('tokensUsed', () => {
  it.each([
    ['no task reported any', [task('a', {})], undefined],
    ['some did', [task('a', { tokens: 1200 }), task('b', {}), task('c', { tokens: 34 })], 1234],
    ['one reported none used', [task('a', { tokens: 0 })], 0],
  ])('sums what the tasks reported: %s', (_name, tasks, expected) => {
    expect(tokensUsed(tasks)).toBe(expected);
  });
});
