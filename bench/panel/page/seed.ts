// A busy office in the settings store before the office starts: 500 tasks for
// Alex spread over the last week, and 300 inbox items.
import { SettingsKeys } from '../../../office/core/settings';
import type { InboxItem, TaskRecord, TaskStatus } from '../../../office/core/types';

const STATUSES: TaskStatus[] = ['completed', 'completed', 'failed', 'assigned', 'in_progress'];
const now = Date.now();

const tasks: TaskRecord[] = Array.from({ length: 500 }, (_, i) => ({
  id: `bench-task-${i}`,
  title: `Fix Bug: case ${i}`,
  description: `Brief number ${i} with some detail about what to change and why.`,
  type: 'development',
  workspacePath: `/home/bench/projects/app-${i % 7}`,
  status: STATUSES[i % STATUSES.length],
  createdAt: now - (i % 7) * 86_400_000 - i * 1000,
  assignedWorkerId: 'alex',
  result: i % 5 < 2 ? `Result ${i}: changed three files.` : undefined,
  artifactIds: [],
}));

const inbox: InboxItem[] = Array.from({ length: 300 }, (_, i) => ({
  id: `bench-inbox-${i}`,
  createdAt: now - i * 60_000,
  workerId: 'alex',
  type: ['file', 'folder', 'note', 'link', 'result'][i % 5],
  title: `Context item ${i}`,
  path: i % 5 === 2 ? undefined : `/home/bench/context/item-${i}`,
  size: i % 5 === 0 ? 1024 * (i + 1) : undefined,
  content: i % 5 === 2 ? `Note ${i}` : undefined,
}));

localStorage.clear();
localStorage.setItem(SettingsKeys.tasks, JSON.stringify(tasks));
localStorage.setItem(SettingsKeys.inboxItems, JSON.stringify(inbox));
