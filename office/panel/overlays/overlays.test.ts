// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SettingsKeys } from '../../core/settings';
import { clampToWindow, frameHealth, workerStateLine } from './diagnostics-panel';
import { badgePosition } from './hover-badge';
import { panelFixture } from '../../test-support/panel-fixture';
import { Toaster } from './toasts';

beforeEach(() => localStorage.clear());
afterEach(() => vi.useRealTimers());

describe('diagnostics', () => {
  it.each([
    ['Maya', 'idle', false, '●  Maya    idle'],
    ['Justin', 'working', true, '●  Justin  working  → moving'],
    ['Alexandria', 'waiting', false, '●  Alexandria waiting'],
  ])('%s %s (moving %s) reads "%s"', (name, status, moving, line) => {
    expect(workerStateLine(name, status, moving)).toBe(line);
  });

  it.each([
    [60, false, false],
    [45, false, false],
    [44, true, false],
    [28, true, false],
    [27, true, true],
  ])('%d FPS: warning %s, critical %s', (fps, warning, critical) => {
    expect(frameHealth(fps)).toEqual({ warning, critical });
  });

  it.each([
    [500, 1280, 280, 500],
    [1200, 1280, 280, 992],
    [-40, 1280, 280, 8],
  ])('a left edge of %d in a %d px window with a %d px panel stays at %d', (value, win, size, clamped) => {
    expect(clampToWindow(value, win, size)).toBe(clamped);
  });

  it('refreshes only while on, and lists every worker in roster order', () => {
    vi.useFakeTimers();
    const f = panelFixture({ fps: 27.4 });
    const fps = f.$('#diagnostics-fps')!;
    vi.advanceTimersByTime(700);
    expect(fps.textContent).toBe('—');
    f.select('alex');
    f.click('[data-view="details"]');
    f.click('[data-action="debug-toggle"]');
    expect(f.debugCalls).toEqual([true]);
    expect(f.$('#diagnostics-panel')!.hidden).toBe(false);
    vi.advanceTimersByTime(300);
    expect(fps.textContent).toBe('27');
    const health = f.$('.diagnostics-health')!;
    expect([health.classList.contains('warning'), health.classList.contains('critical')]).toEqual([true, true]);
    const lines = f.$('#diagnostics-workers')!.textContent!.split('\n');
    expect(lines).toHaveLength(7);
    expect(lines[0]).toBe('●  Maya    idle');
    expect(lines[4]).toBe('●  Justin  idle');
    expect(f.$('[data-render-health]')!.textContent).toBe('27 FPS');
    expect(f.$('.wp-debug-toggle')!.textContent).toContain('Debug mode enabled');
    expect(f.visibleSections()).toEqual(['details']);
  });

  it('remembers the collapsed state across runs', () => {
    const f = panelFixture();
    const button = f.$('#diagnostics-collapse')!;
    button.click();
    expect(button.textContent).toBe('+');
    expect(localStorage.getItem(SettingsKeys.debugCollapsed)).toBe('true');
    const again = panelFixture();
    expect(again.$('#diagnostics-collapse')!.textContent).toBe('+');
    expect(again.$<HTMLElement>('.diagnostics-body')!.hidden).toBe(true);
  });

  it('drags by the header, stops 8 px inside the window and stores the clamped place', () => {
    const f = panelFixture();
    const header = f.$('.diagnostics-header')!;
    const pointer = (type: string, x: number, y: number) =>
      header.dispatchEvent(new PointerEvent(type, { clientX: x, clientY: y, pointerId: 1, bubbles: true }));
    pointer('pointerdown', 10, 10);
    expect(f.$('#diagnostics-panel')!.classList.contains('dragging')).toBe(true);
    pointer('pointermove', window.innerWidth + 300, 50);
    pointer('pointerup', window.innerWidth + 300, 50);
    const panel = f.$('#diagnostics-panel')!;
    expect(panel.classList.contains('dragging')).toBe(false);
    const width = panel.getBoundingClientRect().width;
    expect(JSON.parse(localStorage.getItem(SettingsKeys.debugPosition)!)).toEqual({
      left: Math.round(window.innerWidth - width - 8),
      top: 40,
    });
    // A press on the collapse button never starts a drag.
    f.$('#diagnostics-collapse')!.dispatchEvent(new PointerEvent('pointerdown', { clientX: 0, clientY: 0, bubbles: true }));
    expect(panel.classList.contains('dragging')).toBe(false);
  });

  it('places the panel at a stored position and ignores an unreadable one', () => {
    localStorage.setItem(SettingsKeys.debugPosition, JSON.stringify({ left: 40, top: 90 }));
    expect(panelFixture().$('#diagnostics-panel')!.style.left).toBe('40px');
    localStorage.setItem(SettingsKeys.debugPosition, 'oops');
    expect(panelFixture().$('#diagnostics-panel')!.style.left).toBe('');
  });
});

describe('hover badge', () => {
  it.each([
    [{ x: 100, y: 100 }, { x: 118, y: 118 }],
    [{ x: 1270, y: 790 }, { x: 1080, y: 732 }],
    [{ x: -50, y: -50 }, { x: 10, y: 10 }],
  ])('pointer %j puts the badge at %j in a 1280 × 800 window', (pointer, pos) => {
    expect(badgePosition(pointer, { width: 1280, height: 800 }, { width: 190, height: 58 })).toEqual(pos);
  });

  it('shows the hovered worker and stays hidden while diagnostics are on', () => {
    const f = panelFixture();
    const badge = f.$('.worker-hover-badge')!;
    f.bus.emit('WORKER_HOVER_CHANGED', { workerId: 'jordan', hovered: true });
    expect(badge.hidden).toBe(false);
    expect(badge.querySelector('.whb-tile')!.textContent).toBe('J');
    expect(badge.querySelector('.whb-name')!.textContent).toBe('Justin');
    expect(badge.querySelector('.whb-sub')!.textContent).toBe('Project Lane · @jordan');
    // Leaving another worker does not hide it.
    f.bus.emit('WORKER_HOVER_CHANGED', { workerId: 'maya', hovered: false });
    expect(badge.hidden).toBe(false);

    f.select('jordan');
    f.panel.setDebugEnabled(true);
    expect(badge.hidden).toBe(true);
    f.bus.emit('WORKER_HOVER_CHANGED', { workerId: 'maya', hovered: true });
    expect(badge.hidden).toBe(true);
    f.panel.setDebugEnabled(false);
    f.bus.emit('WORKER_HOVER_CHANGED', { workerId: 'maya', hovered: true });
    expect(badge.hidden).toBe(false);
    f.bus.emit('WORKER_HOVER_CHANGED', { workerId: 'ghost', hovered: true });
    expect(badge.querySelector('.whb-name')!.textContent).toBe('Maya');
  });

  it('hides when the pointer leaves the scene canvas, whatever the figures said last', () => {
    const f = panelFixture();
    const badge = f.$('.worker-hover-badge')!;
    f.bus.emit('WORKER_HOVER_CHANGED', { workerId: 'alex', hovered: true });
    f.$('#office-canvas')!.dispatchEvent(new PointerEvent('pointerleave'));
    expect([badge.hidden, f.panel.state.selectedWorkerId]).toEqual([true, null]);
    f.bus.emit('WORKER_HOVER_CHANGED', { workerId: 'alex', hovered: true });
    expect(badge.hidden).toBe(false);
  });
});

describe('toasts', () => {
  it('stacks toasts in call order and removes each 4.2 s after its own creation', () => {
    vi.useFakeTimers();
    const stack = document.createElement('div');
    const toaster = new Toaster(stack);
    const texts = () => [...stack.children].map((c) => c.textContent);
    toaster.notify('<b>one</b>', 'success');
    vi.advanceTimersByTime(400);
    toaster.notify('two', 'info');
    vi.advanceTimersByTime(400);
    toaster.notify('three', 'info');
    expect(texts()).toEqual(['<b>one</b>', 'two', 'three']);
    expect(stack.children[0].classList.contains('toast-success')).toBe(true);
    vi.advanceTimersByTime(3399);
    expect(texts()).toHaveLength(3);
    vi.advanceTimersByTime(1);
    expect(texts()).toEqual(['two', 'three']);
    vi.advanceTimersByTime(800);
    expect(texts()).toEqual([]);
  });

  it('turns NOTIFY events into toasts', () => {
    const f = panelFixture();
    f.bus.emit('NOTIFY', { message: 'Alex completed “Fix”', tone: 'success' });
    expect(f.toasts()).toEqual(['Alex completed “Fix”']);
  });
});
