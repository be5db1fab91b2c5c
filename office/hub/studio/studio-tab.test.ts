// @vitest-environment happy-dom
import { render } from 'lit-html';
import { describe, expect, it } from 'vitest';
import { MemoryStore, Settings } from '../../core/settings';
import { readSnapIncrements, storeSnapIncrement, type SnapField } from '../../core/studio/snapping';
import type { StudioPanelModel, StudioPanelPort } from '../../core/studio/studio-panel';
import { studioTab } from './studio-tab';

/** The Studio tab over a studio that keeps only its snap increments, clamped and stored as the office's does. */
function tab() {
  const settings = new Settings(new MemoryStore());
  const root = document.createElement('div');
  const model: StudioPanelModel = {
    mode: 'move',
    grid: true,
    snap: true,
    vertex: false,
    canUndo: false,
    canRedo: false,
    increments: readSnapIncrements(settings),
    inspector: { title: 'Choose an object', detail: '', station: false, editingInteraction: false, selected: false },
    selectedTargetId: '',
    objects: [],
    libraryThumbnails: {},
  };
  const draw = () => render(studioTab(model, port), root);
  const port = {
    setIncrement: (field: SnapField, typed: string) => {
      const stored = storeSnapIncrement(settings, field, typed);
      if (stored !== undefined) model.increments[field] = stored;
      draw();
    },
  } as unknown as StudioPanelPort;
  draw();
  const type = (field: SnapField, text: string) => {
    const input = root.querySelector<HTMLInputElement>(`[data-studio-increment="${field}"]`)!;
    input.value = text;
    input.dispatchEvent(new Event('change'));
    return input.value;
  };
  return { type };
}

describe('the Studio tab', () => {
  it('shows the clamped increment in its field, also when the clamped value is the one already in effect', () => {
    const t = tab();
    expect(t.type('rotation', '500')).toBe('180');
    expect(t.type('rotation', '500')).toBe('180');
    expect(t.type('rotation', '0')).toBe('1');
    expect(t.type('rotation', '0')).toBe('1');
    expect(t.type('move', '0.001')).toBe('0.01');
    expect(t.type('move', '0.001')).toBe('0.01');
  });
});
