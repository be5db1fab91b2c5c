// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from 'vitest';
import { panelFixture } from '../../test-support/panel-fixture';

beforeEach(() => localStorage.clear());

function completedTask(f: ReturnType<typeof panelFixture>) {
  const task = f.tasks.create('Fix Bug: login crash', 'The login page crashes', 'development', '/work/app');
  Object.assign(task, { assignedWorkerId: 'alex', status: 'completed', result: 'Patched the null check.' });
  f.tasks.update(task);
  return task;
}

describe('forwarding finished work', () => {
  it.each([
    ['@Maya', 'maya'],
    ['MAYA', 'maya'],
    ['  maya ', 'maya'],
    ['justin', 'jordan'],
    ['@researcher-1', 'maya'], // an alias
  ])('"%s" finds %s', (answer, workerId) => {
    const f = panelFixture();
    f.workers.setAliases('maya', ['researcher-1']);
    const task = completedTask(f);
    f.select('alex');
    f.prompts.push(answer);
    f.forward(task.id);
    expect(f.panel.inbox.inboxFor(workerId)).toHaveLength(1);
  });

  it('tells when nobody matches and changes nothing', () => {
    const f = panelFixture();
    const task = completedTask(f);
    f.select('alex');
    f.prompts.push('@Nobody');
    f.forward(task.id);
    expect(f.toasts()).toEqual(['No employee matches @Nobody']);
    expect(f.panel.inbox.size).toBe(0);
  });

  it('adds the result to the coworker\'s Inbox and, when confirmed, creates the dependent task', () => {
    const f = panelFixture();
    const task = completedTask(f);
    f.select('alex');
    const answer = `Write release notes for the fix ${'x'.repeat(80)}`;
    f.prompts.push('maya', `  ${answer}  `);
    f.confirms.push(true);
    f.forward(task.id);

    const [item] = f.panel.inbox.inboxFor('maya');
    expect(item).toMatchObject({
      type: 'result',
      title: 'Fix Bug: login crash',
      content: 'Patched the null check.',
      path: '/work/app',
      sourceWorkerId: 'alex',
      sourceTaskId: task.id,
    });
    expect(f.asked).toEqual([
      'Forward to which employee? Enter a name, permanent ID, or alias:',
      "Added to Maya's Inbox. Create a dependent task now?",
      'What should the coworker do with this context?',
    ]);
    expect(f.onTaskCalls).toEqual([
      {
        title: `Handoff: ${answer.slice(0, 64)}`,
        description: answer,
        taskType: 'research',
        workspacePath: '/work/app',
        workerId: 'maya',
        contextItems: [item],
        requiredCapability: 'web.search',
      },
    ]);
    expect(f.toasts()).toEqual(["Maya's Codex lane received the handoff"]);
  });

  it('only forwards when the dependent task is declined, and keeps the item when its text is left empty', () => {
    const f = panelFixture();
    const task = completedTask(f);
    f.select('alex');
    f.prompts.push('sam');
    f.confirms.push(false);
    f.forward(task.id);
    expect(f.toasts()).toEqual(["Forwarded to Sam's Inbox"]);

    f.prompts.push('lena', '   ');
    f.confirms.push(true);
    f.forward(task.id);
    expect(f.panel.inbox.inboxFor('lena')).toHaveLength(1);
    expect(f.onTaskCalls).toHaveLength(0);
    expect(f.toasts()).toHaveLength(1);
  });

  it('offers no forwarding for a task without a result', () => {
    const f = panelFixture();
    const task = completedTask(f);
    task.result = '';
    f.select('alex');
    expect(f.$(`[data-action="task-card"][data-task="${task.id}"]`)).not.toBeNull();
    expect(f.$(`[data-action="forward-task"][data-task="${task.id}"]`)).toBeNull();
  });
});
