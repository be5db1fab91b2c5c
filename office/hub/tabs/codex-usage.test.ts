// @vitest-environment happy-dom
import { render } from 'lit-html';
import { describe, expect, it } from 'vitest';
import { codexUsageSection, windowName } from './codex-usage';

describe('windowName', () => {
  it.each([
    [300, '5-hour window'],
    [10_080, 'Weekly window'],
    [2880, '2-day window'],
    [45, '45-minute window'],
    [null, 'Usage window'],
  ])('%s minutes: %s', (minutes, name) => {
    expect(windowName(minutes)).toBe(name);
  });
});

describe('codexUsageSection', () => {
  const shown = (limits: Parameters<typeof codexUsageSection>[0]) => {
    const root = document.createElement('div');
    render(codexUsageSection(limits), root);
    return [...root.querySelectorAll('[data-rate-window]')].map((card) => card.textContent);
  };

  it('shows each window Codex reported, and nothing before it reported one', () => {
    expect(shown(null)).toEqual([]);
    expect(shown({ primary: null, secondary: null })).toEqual([]);
    expect(shown({ primary: { usedPercent: 42.4, windowMinutes: 300, resetsAt: null }, secondary: { usedPercent: 7, windowMinutes: 10_080, resetsAt: 1_800_000_000 } })).toEqual([
      '5-hour window42% used',
      expect.stringMatching(/^Weekly window7% used · starts over /),
    ]);
  });
});
