// Captures in the real desktop application under Xvfb: the office view inside
// the shell's WebKitGTK web view, asked by its companion. A hidden window (a
// background start) delivers no animation frames, so the capture must draw the
// scene itself; shown again, captures go on as before.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { captureInApp, startDesktopApp, type DesktopApp } from '../support/desktop-app.ts';

const PNG = '89504e470d0a1a0a';
let app: DesktopApp;

beforeAll(async () => {
  app = await startDesktopApp(['--background']);
  await app.waitForLine('page-loaded tellaro://', 90_000);
  await app.waitForLine('window-visible false', 30_000);
});

afterAll(async () => {
  await app?.stop();
});

async function screenshot() {
  const started = Date.now();
  const shot = await captureInApp(app, 'screenshot', { format: 'png' }, 60_000);
  return { ...shot, seconds: (Date.now() - started) / 1000 };
}

describe('captures of the office in the desktop application', () => {
  it('takes a screenshot while the window is hidden after a background start', async () => {
    const shot = await screenshot();
    expect(shot.record.status, JSON.stringify(shot.record)).toBe('completed');
    expect(shot.head?.startsWith(PNG)).toBe(true);
    expect(shot.record.metadata).toMatchObject({ sceneOnly: true });
    expect(shot.record.metadata.width).toBeGreaterThan(100);
    // A blank canvas compresses to almost nothing; the drawn office does not.
    expect(shot.size).toBeGreaterThan(20_000);
    // Created shown and hidden right after start-up: nothing mapped it again since.
    const hiddenAt = app.lines.indexOf('window-visible false');
    expect(app.lines.slice(hiddenAt).filter((l) => l === 'window-mapped')).toEqual([]);
  });

  it('takes one once the window is shown by a second start', async () => {
    const mark = app.lines.length;
    await app.startAgain(['--background']);
    await app.waitForLine('window-mapped', 20_000, mark);
    const shot = await screenshot();
    expect(shot.record.status, JSON.stringify(shot.record)).toBe('completed');
    expect(shot.head?.startsWith(PNG)).toBe(true);
    expect(shot.size).toBeGreaterThan(20_000);
  });
});
