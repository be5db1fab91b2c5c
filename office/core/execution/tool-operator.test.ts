// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from 'vitest';
import { deferred, events, officeFixture, scriptedAdapter, type ScriptedEvent } from '../../test-support/office-fixture';
import { AdapterRegistry } from './adapter-registry';
import { ToolOperator } from './tool-operator';

beforeEach(() => localStorage.clear());

function setup(script: () => AsyncIterable<ScriptedEvent>) {
  const office = officeFixture();
  const adapters = new AdapterRegistry();
  const scripted = scriptedAdapter(script);
  adapters.register(scripted.adapter);
  const operator = new ToolOperator(adapters, office.bus);
  const task = office.tasks.create('Fix login', 'It fails', 'development');
  task.requiredCapability = 'repo.modify';
  return { ...office, scripted, operator, task, alex: office.worker('alex') };
}

const started = (message: string): ScriptedEvent => ({ type: 'started', message, sandbox: 'workspace-write', workspacePath: '/w' });
const approval = (approvalId: string, message: string): ScriptedEvent => ({
  type: 'approval',
  approvalId,
  message,
  kind: 'item/commandExecution/requestApproval',
});

const synthesized = (name: string, title: string) =>
  `${name} completed “${title}” using Codex.\n\nThe tool reported successful completion but did not return a text response. ` +
  'Review the produced artifacts or tool activity for the completed work.';

describe('ToolOperator', () => {
  it('turns each execution event into worker activity and bus events, in stream order', async () => {
    const o = setup(() =>
      events(
        started('Codex started'),
        { type: 'progress', message: 'Thinking', progress: 40 },
        { type: 'tool_started', tool: { name: 'read_file', serverName: 'files' }, message: 'Reading' },
        { type: 'tool_completed', tool: { name: 'read_file', serverName: 'files' }, message: 'Read' },
        { type: 'tool_started', tool: { name: 'shell' }, message: 'Running npm test' },
        { type: 'artifact', artifact: { id: 'a1', name: 'auth.ts', path: 'src/auth.ts' }, message: 'Created auth.ts' },
        { type: 'completed', message: 'Done' },
        { type: 'result', message: 'Fixed the null check.' },
      ),
    );
    const toolIds: (string | undefined)[] = [];
    o.bus.on('WORKER_TOOL_STARTED', () => toolIds.push(o.alex.record.currentToolId));
    o.bus.on('WORKER_TOOL_COMPLETED', () => toolIds.push(o.alex.record.currentToolId));
    await o.operator.execute(o.alex, o.task);

    const [{ executionId }] = o.scripted.requests;
    expect(o.scripted.requests[0]).toMatchObject({ workerId: 'alex', task: o.task, capability: 'repo.modify' });
    const base = { workerId: 'alex', executionId };
    expect(o.log.filter((e) => e.name !== 'WORKER_STATUS_CHANGED' && !e.name.startsWith('TASK_'))).toEqual([
      { name: 'WORKER_EXECUTION_STARTED', payload: { ...base, taskId: o.task.id, provider: 'codex' } },
      { name: 'TOOL_EXECUTION_STARTED', payload: { ...base, toolId: 'codex-local', message: 'Codex started' } },
      { name: 'TOOL_EXECUTION_PROGRESS', payload: { ...base, toolId: 'codex-local', message: 'Thinking', progress: 40 } },
      { name: 'WORKER_TOOL_STARTED', payload: { ...base, taskId: o.task.id, tool: { name: 'read_file', serverName: 'files' } } },
      { name: 'WORKER_TOOL_COMPLETED', payload: { ...base, taskId: o.task.id, tool: { name: 'read_file', serverName: 'files' } } },
      { name: 'WORKER_TOOL_STARTED', payload: { ...base, taskId: o.task.id, tool: { name: 'shell' } } },
      { name: 'ARTIFACT_CREATED', payload: { workerId: 'alex', taskId: o.task.id, artifact: { id: 'a1', name: 'auth.ts', path: 'src/auth.ts' } } },
      { name: 'TOOL_EXECUTION_COMPLETED', payload: { ...base, toolId: 'codex-local', message: 'Done' } },
      { name: 'WORKER_EXECUTION_COMPLETED', payload: { ...base, taskId: o.task.id } },
      { name: 'TOOL_RESULT', payload: { workerId: 'alex', taskId: o.task.id, result: 'Fixed the null check.' } },
      { name: 'WORKER_OUTPUT_RECEIVED', payload: { ...base, taskId: o.task.id, result: 'Fixed the null check.' } },
    ]);
    expect(toolIds).toEqual(['Codex → files → read_file', 'Codex → files → read_file', 'Codex → shell']);
    expect(o.alex.record.activityLog.map((e) => e.message)).toEqual([
      'Codex started',
      'Thinking',
      'Reading',
      'Read',
      'Running npm test',
      'Created auth.ts',
      'Done',
      'Fixed the null check.',
    ]);
    expect(o.alex.record.activity).toBe('Fixed the null check.');
    expect(o.task.artifactIds).toEqual(['a1']);
    expect([o.task.result, o.alex.record.lastResult]).toEqual(['Fixed the null check.', 'Fixed the null check.']);
  });

  it('keeps only the last twelve activity entries', async () => {
    const o = setup(() => events(...Array.from({ length: 15 }, (_, i): ScriptedEvent => ({ type: 'progress', message: `step ${i}` }))));
    await o.operator.execute(o.alex, o.task);
    expect(o.alex.record.activityLog.map((e) => e.message)).toEqual(Array.from({ length: 12 }, (_, i) => `step ${i + 3}`));
  });

  it.each<[string, ScriptedEvent[]]>([
    ['only started and completed', [started('s'), { type: 'completed', message: 'c' }]],
    ['a blank result', [{ type: 'result', message: '   ' }]],
  ])('synthesizes the result when the stream brings %s, reporting it once', async (_label, list) => {
    const o = setup(() => events(...list));
    await o.operator.execute(o.alex, o.task);
    const text = synthesized('Alex', 'Fix login');
    expect([o.task.result, o.alex.record.lastResult]).toEqual([text, text]);
    const results = o.events('TOOL_RESULT').map((p) => p.result);
    expect(results.at(-1)).toBe(text);
    expect(results.filter((r) => r === text)).toHaveLength(1);
  });

  it('fails the task on an error event instead of reporting success, reading nothing after it', async () => {
    const o = setup(() =>
      events(started('s'), { type: 'error', message: 'Model unreachable' }, { type: 'result', message: 'never' }),
    );
    await expect(o.operator.execute(o.alex, o.task)).rejects.toThrow('Model unreachable');
    expect(o.task.result).toBeUndefined();
    expect(o.events('TOOL_RESULT')).toEqual([]);
  });

  it('refuses before contacting any tool', async () => {
    const o = setup(() => events());
    o.task.requiredCapability = undefined;
    await expect(o.operator.execute(o.alex, o.task)).rejects.toThrow('Alex lacks the required capability');
    o.task.requiredCapability = 'web.search';
    await expect(o.operator.execute(o.alex, o.task)).rejects.toThrow('Alex lacks the required capability');
    expect(o.scripted.requests).toHaveLength(0);
    expect(o.events('WORKER_EXECUTION_STARTED')).toHaveLength(0);
  });
});

describe('ToolOperator approvals', () => {
  it('keeps the approval findable while the run waits, answers it through the adapter, and forgets it', async () => {
    const answered = deferred();
    const o = setup(async function* () {
      yield approval('ap-7', 'Allow running rm -rf build?');
      await answered.promise;
      yield { type: 'result', message: 'ok' };
    });
    const run = o.operator.execute(o.alex, o.task);
    await new Promise((r) => setTimeout(r, 0));

    const pending = o.operator.getPendingApproval('alex');
    expect(pending).toMatchObject({ workerId: 'alex', taskId: o.task.id, approvalId: 'ap-7', message: 'Allow running rm -rf build?' });
    expect(o.events('WORKER_APPROVAL_REQUIRED')).toEqual([
      { workerId: 'alex', taskId: o.task.id, executionId: pending!.executionId, approvalId: 'ap-7', message: 'Allow running rm -rf build?' },
    ]);
    expect(o.alex.record.activity).toBe('Allow running rm -rf build?');
    expect(o.operator.getPendingApproval('maya')).toBeUndefined();

    await o.operator.answerApproval(pending!.executionId, 'ap-7', false);
    expect(o.scripted.approvals).toEqual([[pending!.executionId, 'ap-7', false]]);
    expect(o.operator.getPendingApprovals()).toEqual([]);
    await expect(o.operator.answerApproval(pending!.executionId, 'ap-7', true)).rejects.toThrow('no longer pending');

    answered.resolve();
    await run;
  });

  it('drops approvals of a run that has ended, however it ended', async () => {
    const o = setup(async function* () {
      yield approval('ap-1', 'May I?');
      throw new Error('Codex crashed');
    });
    await expect(o.operator.execute(o.alex, o.task)).rejects.toThrow('Codex crashed');
    expect(o.operator.getPendingApproval('alex')).toBeUndefined();
  });
});
