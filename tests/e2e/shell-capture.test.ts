// Captures in the real desktop application under Xvfb: the office view inside
// the shell's WebKitGTK web view, asked by its companion. A hidden window (a
// background start, a window closed to the tray) delivers no animation frames,
// so the capture must draw the scene itself; shown, captures go on as before.
import { readFileSync } from 'node:fs';
import { ALL_FORMATS, BufferSource, Input } from 'mediabunny';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { captureInApp, startDesktopApp, type DesktopApp } from '../support/desktop-app-in-netns.ts';

const PNG = '89504e470d0a1a0a';
const EBML = '1a45dfa3';
let app: DesktopApp;
/** Frames per recording, printed for the record of how fast this machine drew and encoded. */
const frameCounts: number[] = [];

beforeAll(async () => {
  app = await startDesktopApp(['--background']);
  await app.waitForLine('page-loaded tellaro://', 90_000);
  await app.waitForLine('window-visible false', 30_000);
});

afterAll(async () => {
  console.log(`frames in each two-second recording at 12 fps: ${frameCounts.join(', ')}`);
  await app?.stop();
});

/** The window's last mapping change; a background start creates it shown and hides it at once. */
const windowState = () => app.lines.filter((l) => l === 'window-mapped' || l === 'window-unmapped').at(-1);

/** What the file holds, read back with the muxer library's own reader. */
async function videoFacts(path: string) {
  const input = new Input({ source: new BufferSource(readFileSync(path)), formats: ALL_FORMATS });
  const track = await input.getPrimaryVideoTrack();
  if (!track) return undefined;
  const stats = await track.computePacketStats();
  return {
    codec: track.codec,
    width: track.displayWidth,
    height: track.displayHeight,
    seconds: await track.computeDuration(),
    frames: stats.packetCount,
  };
}

const screenshot = () => captureInApp(app, 'screenshot', { format: 'png' }, 60_000);

/** This web view's media recorder writes no WebM: the recording comes from WebCodecs. */
async function expectRecording() {
  const video = await captureInApp(app, 'recording', { durationSeconds: 2, fps: 12 }, 90_000);
  expect(video.record.status, JSON.stringify(video.record)).toBe('completed');
  expect(video.record.path).toMatch(/\.webm$/);
  expect(video.head?.startsWith(EBML)).toBe(true);
  expect(video.record.metadata).toMatchObject({ fps: 12, durationSeconds: 2, sceneOnly: true });
  const facts = await videoFacts(video.record.path);
  expect(facts).toMatchObject({ width: video.record.metadata.width, height: video.record.metadata.height });
  expect(['vp9', 'vp8']).toContain(facts?.codec);
  // Frames stamped with the time they were drawn, as many as the software renderer
  // manages; the last one ends the video at its length.
  expect(facts!.frames).toBeGreaterThanOrEqual(2);
  expect(facts!.seconds).toBeCloseTo(2, 1);
  frameCounts.push(facts!.frames);
  return video;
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
    expect(windowState(), app.lines.join('\n')).not.toBe('window-mapped');
  });

  it('records a WebM video while the window is hidden', async () => {
    await expectRecording();
    expect(windowState(), app.lines.join('\n')).not.toBe('window-mapped');
  });

  it('takes one once the window is shown by a second start', async () => {
    const mark = app.lines.length;
    await app.startAgain(['--background']);
    await app.waitForLine('window-mapped', 20_000, mark);
    const shot = await screenshot();
    expect(shot.record.status, JSON.stringify(shot.record)).toBe('completed');
    expect(shot.head?.startsWith(PNG)).toBe(true);
    expect(shot.size).toBeGreaterThan(20_000);
    await expectRecording();
  });

  it('goes on capturing once the window is closed to the tray', async () => {
    const mark = app.lines.length;
    await app.closeWindow('Tellaro');
    await app.waitForLine('window-unmapped', 20_000, mark);
    const shot = await screenshot();
    expect(shot.record.status, JSON.stringify(shot.record)).toBe('completed');
    expect(shot.size).toBeGreaterThan(20_000);
    await expectRecording();
    expect(windowState()).toBe('window-unmapped');
  });
});
