// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { DEFAULT_VERSION_TEXT, PageRegions as R } from './page-regions';
import { pageTemplate } from './page-template';
import { showShellVersion } from './version-display';

function skeleton(): HTMLElement {
  const root = document.createElement('div');
  root.innerHTML = pageTemplate();
  return root;
}

describe('page skeleton', () => {
  it('lays out every region in page order', () => {
    const root = skeleton();
    const order = [R.canvas, R.worldOverlay, R.topBar, R.workerPanel, R.panelToggle, R.resultDialog, R.templateDialog, R.loopDialog, R.faceFileInput, R.diagnosticsPanel, R.toastContainer];
    expect([...root.children].map((e) => e.id)).toEqual(order);
    for (const id of Object.values(R)) expect(root.querySelector(`#${id}`), id).not.toBeNull();
  });

  it('carries the fixed texts and starts with dialogs and diagnostics hidden', () => {
    const root = skeleton();
    const text = (id: string) => root.querySelector(`#${id}`)!.textContent!.replace(/\s+/g, ' ').trim();
    // The visible texts of a region, one per element that holds text of its own.
    const pieces = (id: string) =>
      [...root.querySelectorAll(`#${id} *`)]
        .map((e) => [...e.childNodes].filter((n) => n.nodeType === 3).map((n) => n.textContent!.trim()).join(''))
        .filter(Boolean);
    expect(pieces(R.topBar)).toEqual(['TL', 'Tellaro', DEFAULT_VERSION_TEXT, 'Workforce operations', '⌂', 'Office', '♟', '0', 'Workers', '▶', '0', 'Active', '✓', '0', 'Completed']);
    expect(root.querySelector(`#${R.versionBadge}`)!.getAttribute('aria-label')).toBe('Application version');
    expect(root.querySelector(`#${R.workerPanel}`)!.getAttribute('aria-live')).toBe('polite');
    expect(root.querySelector(`#${R.panelToggle}`)!.getAttribute('title')).toBe('Collapse worker panel');
    expect(text(R.resultDialog)).toContain('Office result Completed work');
    expect(text(R.templateDialog)).toContain('Fill in the details below. You can still edit the completed brief afterward.');
    expect(text(R.loopDialog)).toContain('Jordan · Loop Engineer Create loop');
    expect(pieces(R.diagnosticsPanel)).toEqual(
      ['Diagnostics', 'Live office state', '−', 'Frame rate', '—', 'FPS', 'Workers', '● Live', 'Interaction points', 'Workstation labels'],
    );
    for (const id of [R.resultDialog, R.templateDialog, R.loopDialog, R.diagnosticsPanel, R.resultWorkspaceSection]) {
      expect((root.querySelector(`#${id}`) as HTMLElement).hidden, id).toBe(true);
    }
    const loopFields = [...root.querySelectorAll(`#${R.loopForm} [name]`)].map((e) => e.getAttribute('name'));
    expect(loopFields.filter((n) => n !== 'intent')).toEqual([
      'templateId', 'name', 'goal', 'workerId', 'automationMode', 'automationValue', 'worktreeEnabled', 'skills',
      'skillInstructions', 'connectors', 'subagentsEnabled', 'maker', 'checker', 'memoryEnabled', 'memoryKey',
      'completionCondition', 'maxIterations', 'maxRuntimeMinutes', 'requireApproval', 'stopOnError',
    ]);
  });
});

describe('version badge', () => {
  const bridge = (answer: () => Promise<unknown>) => ({ invoke: (command: string) => (command === 'app_version' ? answer() : Promise.reject(new Error(command))) });

  it.each([
    ['a hosted page', { tellaroHosted: true, tellaroBridge: bridge(async () => '0.3.1') }, 'v0.3.1'],
    ['a page without the hosted flag', { tellaroBridge: bridge(async () => '0.3.1') }, DEFAULT_VERSION_TEXT],
    ['a failing bridge', { tellaroHosted: true, tellaroBridge: bridge(async () => Promise.reject(new Error('no'))) }, DEFAULT_VERSION_TEXT],
    ['a flag without a bridge', { tellaroHosted: true }, DEFAULT_VERSION_TEXT],
  ])('on %s', async (_, global, expected) => {
    const badge = skeleton().querySelector<HTMLElement>(`#${R.versionBadge}`)!;
    await showShellVersion(badge, global);
    expect(badge.textContent).toBe(expected);
  });
});
