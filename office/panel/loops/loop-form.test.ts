import { describe, expect, it } from 'vitest';
import { builtinWorkerDefinitions } from '../../core/roster/builtin-workers';
import type { WorkerRecord } from '../../core/types';
import { loopDefinitionFromForm, loopTemplatePresets, primaryWorkerOptions, type LoopFormValues } from './loop-form';

const form = (values: LoopFormValues): LoopFormValues => ({
  templateId: 'goal-loop',
  name: '  Nightly green  ',
  goal: '  Keep main green  ',
  workerId: 'alex',
  automationMode: 'manual',
  automationValue: '',
  worktreeEnabled: false,
  skills: '',
  skillInstructions: '',
  connectors: '',
  subagentsEnabled: false,
  maker: 'Maker',
  checker: 'Verifier',
  memoryEnabled: true,
  memoryKey: '',
  completionCondition: ' All tests pass ',
  maxIterations: '3',
  maxRuntimeMinutes: '30',
  requireApproval: true,
  stopOnError: true,
  ...values,
});

describe('template presets', () => {
  it.each([
    ['goal-loop', { name: 'Goal Loop', workerId: 'alex', automationMode: 'manual', automationValue: '', connectors: '', skills: '', worktreeEnabled: false, subagentsEnabled: false }],
    ['maker-checker', { workerId: 'alex', subagentsEnabled: true, worktreeEnabled: false }],
    ['build-test-fix', { workerId: 'alex', worktreeEnabled: true, connectors: 'GitHub', skills: 'project-dev-rules' }],
    ['research-review-report', { workerId: 'maya', skills: 'research-quality', connectors: '' }],
    ['project-delivery', { name: 'Project Delivery Loop', workerId: 'jordan', worktreeEnabled: true, connectors: 'GitHub' }],
    ['scheduled-maintenance', { workerId: 'miles', automationMode: 'schedule', automationValue: 'weekly', connectors: 'GitHub' }],
  ])('%s', (templateId, expected) => {
    const presets = loopTemplatePresets(templateId)!;
    expect(presets).toMatchObject({ ...expected, maxIterations: '3', memoryKey: `.loop/${templateId}-state` });
  });

  it('knows no presets for a template that does not exist', () => {
    expect(loopTemplatePresets('nightly-magic')).toBeUndefined();
  });
});

describe('the Primary worker choices', () => {
  it('offer the five lane workers first, then Vera, Miles and custom workers, under their shown names', () => {
    const records = builtinWorkerDefinitions().map((d) => ({ id: d.id, name: d.name, role: d.role }) as WorkerRecord);
    records.push({ id: 'custom-ivy', name: 'Ivy', role: 'designer' } as WorkerRecord);
    expect(primaryWorkerOptions(records)).toEqual([
      { id: 'jordan', label: 'Justin — Project Operator' },
      { id: 'alex', label: 'Alex — Development Operator' },
      { id: 'maya', label: 'Maya — Research Operator' },
      { id: 'lena', label: 'Lena — Design Operator' },
      { id: 'sam', label: 'Sam — Communications Operator' },
      { id: 'vera', label: 'Vera — Verification Operator' },
      { id: 'miles', label: 'Miles — IT Operator' },
      { id: 'custom-ivy', label: 'Ivy — Design Operator' },
    ]);
  });
});

describe('the definition the builder saves', () => {
  it('carries the form trimmed, a copy of the template steps and the kit', () => {
    const loop = loopDefinitionFromForm(form({}))!;
    expect(loop).toMatchObject({
      name: 'Nightly green',
      description: 'Keep main green',
      templateId: 'goal-loop',
      ownerWorkerId: 'alex',
      trigger: { type: 'manual' },
      stopCondition: { description: 'All tests pass' },
      stateStore: { type: 'local' },
      maxIterations: 3,
      maxRuntimeMinutes: 30,
      requireApproval: true,
      stopOnError: true,
    });
    expect(loop.steps.map((s) => s.id)).toEqual(['work', 'verify', 'done']);
    expect(loop.kit).toEqual({
      automation: { mode: 'manual' },
      worktree: { enabled: false, strategy: 'shared' },
      skill: { names: [] },
      connectors: { names: [] },
      subagents: { enabled: false, maker: 'Maker', checker: 'Verifier' },
      memory: { enabled: true },
    });
    // The steps are the loop's own: changing them leaves the template as it was.
    loop.steps[0].name = 'changed';
    expect(loopDefinitionFromForm(form({}))!.steps[0].name).toBe('Codex work');
  });

  it.each([
    ['event', 'on every push', { type: 'event', event: 'on every push' }],
    ['schedule', 'weekly', { type: 'schedule', schedule: 'weekly' }],
    ['manual', 'ignored for the trigger', { type: 'manual' }],
  ])('automation %s with trigger details: the trigger and the kit carry the text', (mode, details, trigger) => {
    const loop = loopDefinitionFromForm(form({ automationMode: mode, automationValue: details }))!;
    expect(loop.trigger).toEqual(trigger);
    expect(loop.kit!.automation).toEqual({ mode, value: details });
  });

  it('splits lists at commas, trimmed, dropping empty entries; keys and instructions only when given', () => {
    const loop = loopDefinitionFromForm(
      form({
        skills: ' project-dev-rules, ,issue-triage ,,',
        connectors: 'GitHub,  Linear',
        skillInstructions: 'Small commits.',
        memoryKey: '.loop/state',
        worktreeEnabled: true,
        subagentsEnabled: true,
        maker: '',
        checker: 'Reviewer',
      }),
    )!;
    expect(loop.kit).toMatchObject({
      skill: { names: ['project-dev-rules', 'issue-triage'], instructions: 'Small commits.' },
      connectors: { names: ['GitHub', 'Linear'] },
      worktree: { enabled: true, strategy: 'isolated-per-lane' },
      subagents: { enabled: true, maker: 'Maker', checker: 'Reviewer' },
      memory: { enabled: true, key: '.loop/state' },
    });
    expect(loop.stateStore).toEqual({ type: 'local', key: '.loop/state' });
  });

  it('falls back where fields are missing, and saves nothing for an unknown template', () => {
    const bare = loopDefinitionFromForm({ templateId: 'project-delivery' })!;
    expect(bare).toMatchObject({ name: 'Project Delivery Loop', ownerWorkerId: 'jordan', maxIterations: 3, maxRuntimeMinutes: 30 });
    expect(bare.steps[1].config.lanes).toHaveLength(4);
    expect(loopDefinitionFromForm(form({ templateId: 'nightly-magic' }))).toBeUndefined();
  });
});
