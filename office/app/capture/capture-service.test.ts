// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { recordingSettings } from './capture-options';
import { CaptureService } from './capture-service';
import type { CaptureEnvironment } from './scene-capture';
import { NoVideoEncoder } from './webcodecs-recording';

const PNG = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13]);
const WEBP = new Uint8Array([...new TextEncoder().encode('RIFF'), 4, 0, 0, 0, ...new TextEncoder().encode('WEBP')]);

/** A canvas whose encoder, like some web views, may answer a WebP request with PNG bytes. */
function fakeCanvas(opts: { encodes?: (type: string) => Uint8Array<ArrayBuffer> | null; stream?: boolean } = {}) {
  const calls = { toBlob: [] as [string, number][], captureStream: [] as number[], tracksStopped: 0 };
  const canvas = {
    width: 1280,
    height: 720,
    toBlob(callback: (b: Blob | null) => void, type: string, quality: number) {
      calls.toBlob.push([type, quality]);
      const bytes = (opts.encodes ?? (() => PNG))(type);
      // Mislabelled on purpose: the blob claims what was asked for.
      setTimeout(() => callback(bytes ? new Blob([bytes], { type }) : null), 0);
    },
    captureStream:
      opts.stream === false
        ? undefined
        : (fps: number) => {
            calls.captureStream.push(fps);
            return { getTracks: () => [{ stop: () => calls.tracksStopped++ }] };
          },
  };
  return { canvas: canvas as unknown as HTMLCanvasElement, calls };
}

/** A stand-in recorder that hands out one chunk per time slice of the fake clock. */
function fakeRecorderClass(
  opts: { vp9?: boolean; webm?: boolean; throws?: boolean; failAfterMs?: number; silent?: boolean } = {},
) {
  const made: { options: MediaRecorderOptions; timeslice?: number }[] = [];
  class FakeRecorder extends EventTarget {
    static isTypeSupported = (type: string) =>
      opts.webm === false ? false : type.includes('vp9') ? opts.vp9 !== false : true;
    state: RecordingState = 'inactive';
    private timer: ReturnType<typeof setInterval> | undefined;
    constructor(_stream: MediaStream, options: MediaRecorderOptions) {
      super();
      if (opts.throws) throw new DOMException('The operation is not supported.', 'NotSupportedError');
      made.push({ options });
    }
    start(timeslice: number) {
      made.at(-1)!.timeslice = timeslice;
      this.state = 'recording';
      let n = 0;
      this.timer = setInterval(() => {
        const data = !opts.silent && n++ % 2 === 0 ? new Blob([new Uint8Array([0x1a, 0x45, 0xdf, 0xa3])]) : new Blob([]);
        this.dispatchEvent(Object.assign(new Event('dataavailable'), { data }));
      }, timeslice);
      if (opts.failAfterMs !== undefined) setTimeout(() => this.dispatchEvent(new Event('error')), opts.failAfterMs);
    }
    stop() {
      clearInterval(this.timer);
      this.state = 'inactive';
      this.dispatchEvent(new Event('stop'));
    }
  }
  return { Recorder: FakeRecorder as unknown as typeof MediaRecorder, made };
}

function fakeCompanion() {
  const pending: unknown[][] = [];
  const posts: { path: string; body: any }[] = [];
  let failResultWith: Error | Response | undefined;
  const http = (async (url: string, init?: RequestInit) => {
    if (!init?.method) {
      const requests = pending.shift();
      return requests ? Response.json({ requests }) : Response.json({});
    }
    const path = url.replace('http://companion', '');
    const body = JSON.parse(init.body as string);
    posts.push({ path, body });
    if (path.endsWith('/result') && failResultWith) {
      if (failResultWith instanceof Error) throw failResultWith;
      return failResultWith;
    }
    return Response.json({ ok: true });
  }) as unknown as typeof fetch;
  return {
    http,
    pending,
    posts,
    failResults: (withWhat: Error | Response) => (failResultWith = withWhat),
  };
}

function service(
  canvas: HTMLCanvasElement,
  companion: ReturnType<typeof fakeCompanion>,
  recorder?: typeof MediaRecorder,
  recordWebCodecs?: CaptureEnvironment['recordWebCodecs'],
) {
  const frames = { count: 0, atFullResolution: 0 };
  let holding = 0;
  const environment: CaptureEnvironment = {
    nextFrame: async () => {
      frames.count++;
      if (holding > 0) frames.atFullResolution++;
    },
    wait: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
    MediaRecorder: recorder,
    recordWebCodecs,
  };
  const holdFullResolution = () => {
    holding++;
    return () => void holding--;
  };
  const s = new CaptureService(canvas, { fetch: companion.http, resolve: (p) => `http://companion${p}`, environment, holdFullResolution });
  return { s, frames, holding: () => holding };
}

/** happy-dom's FileReader runs on the real clock: wait for the posts it holds up. */
const posted = (posts: unknown[], count: number) => vi.waitFor(() => expect(posts.length).toBeGreaterThanOrEqual(count));

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('recording options', () => {
  it.each<[Record<string, unknown>, number, number]>([
    [{ durationSeconds: 0, fps: 5 }, 10, 12],
    [{ durationSeconds: 600, fps: 120 }, 60, 60],
    [{ durationSeconds: '20', fps: ' 24 ' }, 20, 24],
    [{}, 10, 30],
    [{ durationSeconds: 'soon', fps: null }, 10, 30],
    [{ durationSeconds: 0.25, fps: -3 }, 1, 12],
  ])('%j records %i s at %i fps', (options, duration, fps) => {
    expect(recordingSettings(options)).toEqual({ durationSeconds: duration, fps });
  });
});

describe('CaptureService screenshots', () => {
  it.each<[string, Record<string, unknown>, (type: string) => Uint8Array<ArrayBuffer>, string, string]>([
    ['WebP asked, web view gives PNG: labelled PNG', { format: 'webp' }, () => PNG, 'image/webp', 'data:image/png;base64,'],
    ['WebP asked and given', { format: 'webp' }, () => WEBP, 'image/webp', 'data:image/webp;base64,'],
    ['any other format gives PNG', { format: 'jpeg' }, () => PNG, 'image/png', 'data:image/png;base64,'],
  ])('%s', async (_label, options, encodes, asked, prefix) => {
    const { canvas, calls } = fakeCanvas({ encodes });
    const companion = fakeCompanion();
    companion.pending.push([{ id: 'shot 1', kind: 'screenshot', options }]);
    const { s, frames, holding } = service(canvas, companion);
    s.start();
    await vi.advanceTimersByTimeAsync(10);
    await posted(companion.posts, 1);
    // Both frames before the read are drawn at the size the canvas is shown; then the office adapts again.
    expect(frames).toEqual({ count: 2, atFullResolution: 2 });
    expect(holding()).toBe(0);
    expect(calls.toBlob).toEqual([[asked, 0.94]]);
    expect(companion.posts).toHaveLength(1);
    const [post] = companion.posts;
    expect(post.path).toBe('/local-api/captures/shot%201/result');
    expect(post.body.dataUrl.startsWith(prefix)).toBe(true);
    const bytes = Uint8Array.from(atob(post.body.dataUrl.slice(prefix.length)), (c) => c.charCodeAt(0));
    expect(bytes).toEqual(encodes(asked));
    expect(post.body.metadata).toEqual({ width: 1280, height: 720, sceneOnly: true });
    s.stop();
  });

  it.each<[string, unknown, string]>([
    ['a canvas that yields nothing', { id: 'a', options: {} }, 'Canvas screenshot failed'],
    ['a request without options', { id: 'a', kind: 'screenshot' }, 'Capture request has no options'],
  ])('reports %s through the fail endpoint', async (_label, request, message) => {
    const { canvas } = fakeCanvas({ encodes: () => null });
    const companion = fakeCompanion();
    companion.pending.push([request]);
    const { s, holding } = service(canvas, companion);
    s.start();
    await vi.advanceTimersByTimeAsync(10);
    expect(companion.posts).toEqual([{ path: '/local-api/captures/a/fail', body: { error: message } }]);
    expect(holding()).toBe(0);
    s.stop();
  });

  it('follows a result post that fails on the network with a fail post carrying the error', async () => {
    const { canvas } = fakeCanvas();
    const companion = fakeCompanion();
    companion.failResults(new TypeError('Load failed'));
    companion.pending.push([{ id: 'a', options: {} }]);
    const { s } = service(canvas, companion);
    s.start();
    await posted(companion.posts, 2);
    expect(companion.posts.map((p) => p.path)).toEqual(['/local-api/captures/a/result', '/local-api/captures/a/fail']);
    expect(companion.posts[1].body).toEqual({ error: 'Load failed' });
    s.stop();
  });

  it('reports a refused upload instead of leaving the request to be captured forever', async () => {
    const { canvas } = fakeCanvas();
    const companion = fakeCompanion();
    companion.failResults(Response.json({ error: 'Capture result is too large.' }, { status: 413 }));
    companion.pending.push([{ id: 'a', options: {} }]);
    const { s } = service(canvas, companion);
    s.start();
    await posted(companion.posts, 2);
    expect(companion.posts[1]).toEqual({ path: '/local-api/captures/a/fail', body: { error: 'Capture result is too large.' } });
    s.stop();
  });
});

describe('CaptureService recordings', () => {
  it('records once although two polls list it, with clamped settings, then stops the stream', async () => {
    const { canvas, calls } = fakeCanvas();
    const companion = fakeCompanion();
    const request = { id: 'rec', kind: 'recording', options: { durationSeconds: 0, fps: 5 } };
    companion.pending.push([request], [request], [request]);
    const { Recorder, made } = fakeRecorderClass();
    const { s } = service(canvas, companion, Recorder);
    s.start();
    await vi.advanceTimersByTimeAsync(9_999);
    expect(companion.posts).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    await posted(companion.posts, 1);
    s.stop();

    expect(calls.captureStream).toEqual([12]);
    expect(made).toEqual([{ options: { mimeType: 'video/webm;codecs=vp9', videoBitsPerSecond: 8_000_000 }, timeslice: 500 }]);
    expect(calls.tracksStopped).toBe(1);
    expect(companion.posts).toHaveLength(1);
    const { path, body } = companion.posts[0];
    expect(path).toBe('/local-api/captures/rec/result');
    expect(body.metadata).toEqual({ width: 1280, height: 720, fps: 12, durationSeconds: 10, sceneOnly: true });
    const prefix = 'data:video/webm;base64,';
    expect(body.dataUrl.startsWith(prefix)).toBe(true);
    // Twenty slices in ten seconds, every other one empty and dropped.
    expect(atob(body.dataUrl.slice(prefix.length)).length).toBe(10 * 4);
  });

  it('falls back to plain WebM where VP9 is not supported', async () => {
    const { canvas } = fakeCanvas();
    const companion = fakeCompanion();
    companion.pending.push([{ id: 'r', kind: 'recording', options: { durationSeconds: 1 } }]);
    const { Recorder, made } = fakeRecorderClass({ vp9: false });
    const { s } = service(canvas, companion, Recorder);
    s.start();
    await vi.advanceTimersByTimeAsync(1_000);
    await posted(companion.posts, 1);
    s.stop();
    expect(made[0].options.mimeType).toBe('video/webm');
    expect(companion.posts[0].body.dataUrl.startsWith('data:video/webm;base64,')).toBe(true);
  });

  it.each<[string, boolean, Parameters<typeof fakeRecorderClass>[0] | null]>([
    ['no media recorder (this web view)', true, null],
    ['no stream capture', false, {}],
    ['a recorder that writes no WebM', true, { webm: false }],
    ['a recorder that refuses to be made', true, { throws: true }],
  ])('is unavailable with %s', async (_label, stream, recorder) => {
    const message = 'Scene recording is unavailable in this WebView';
    const { canvas, calls } = fakeCanvas({ stream });
    const companion = fakeCompanion();
    companion.pending.push([{ id: 'r', kind: 'recording', options: {} }]);
    const { s } = service(canvas, companion, recorder ? fakeRecorderClass(recorder).Recorder : undefined);
    s.start();
    await vi.advanceTimersByTimeAsync(10);
    s.stop();
    expect(companion.posts).toEqual([{ path: '/local-api/captures/r/fail', body: { error: message } }]);
    expect(calls.tracksStopped).toBe(calls.captureStream.length);
  });

  it.each<[string, Parameters<typeof fakeRecorderClass>[0], number]>([
    ['the recorder’s error', { failAfterMs: 1200 }, 1200],
    ['a recording that captured nothing', { silent: true }, 5000],
  ])('fails on %s and still releases the stream', async (_label, recorderOptions, runMs) => {
    const { canvas, calls } = fakeCanvas();
    const companion = fakeCompanion();
    companion.pending.push([{ id: 'r', kind: 'recording', options: { durationSeconds: 5 } }]);
    const { Recorder } = fakeRecorderClass(recorderOptions);
    const { s } = service(canvas, companion, Recorder);
    s.start();
    await vi.advanceTimersByTimeAsync(runMs);
    s.stop();
    expect(companion.posts).toEqual([{ path: '/local-api/captures/r/fail', body: { error: 'Scene recording failed' } }]);
    expect(calls.tracksStopped).toBe(1);
  });
});

describe('CaptureService polling', () => {
  it('polls at once and every 650 ms, shrugging off an unreachable or odd companion', async () => {
    const { canvas } = fakeCanvas();
    let polls = 0;
    const answers = [
      () => Promise.reject(new TypeError('Failed to fetch')),
      () => Promise.resolve(new Response('not json')),
      () => Promise.resolve(Response.json({ error: 'x' }, { status: 500 })),
      () => Promise.resolve(Response.json({ requests: [{ id: 'late', options: {} }] })),
    ];
    const posts: string[] = [];
    const http = (async (url: string, init?: RequestInit) => {
      if (init?.method) {
        posts.push(url);
        return Response.json({});
      }
      return answers[Math.min(polls++, answers.length - 1)]();
    }) as unknown as typeof fetch;
    const s = new CaptureService(canvas, {
      fetch: http,
      resolve: (p) => p,
      environment: { nextFrame: async () => {}, wait: async () => {} },
    });
    s.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(polls).toBe(1);
    await vi.advanceTimersByTimeAsync(650 * 3);
    expect(polls).toBe(4);
    await posted(posts, 1);
    expect(posts[0]).toBe('/local-api/captures/late/result');
    s.stop();
    const before = polls;
    await vi.advanceTimersByTimeAsync(650 * 3);
    expect(polls).toBe(before);
  });
});

describe('CaptureService recordings through WebCodecs', () => {
  const WEBM = new Uint8Array([0x1a, 0x45, 0xdf, 0xa3, 1, 2, 3]);
  const encoder = (outcome: 'records' | 'no-encoder' | 'breaks') => {
    const calls: { settings: unknown; pacing: { nextFrame: unknown; now: () => number } }[] = [];
    const record: CaptureEnvironment['recordWebCodecs'] = async (_canvas, settings, pacing) => {
      calls.push({ settings, pacing });
      if (outcome === 'no-encoder') throw new NoVideoEncoder();
      if (outcome === 'breaks') throw new DOMException('Encoding error.', 'EncodingError');
      return new Blob([WEBM], { type: 'video/webm' });
    };
    return { record, calls };
  };

  it.each<[string, Parameters<typeof fakeRecorderClass>[0] | null]>([
    ['no media recorder (the desktop web view)', null],
    ['a media recorder that writes no WebM', { webm: false }],
    ['a media recorder that refuses to be made', { throws: true }],
  ])('records the WebM WebCodecs wrote with %s', async (_label, recorder) => {
    const { canvas } = fakeCanvas();
    const companion = fakeCompanion();
    companion.pending.push([{ id: 'r', kind: 'recording', options: { durationSeconds: 2, fps: 15 } }]);
    const webCodecs = encoder('records');
    const { s } = service(canvas, companion, recorder ? fakeRecorderClass(recorder).Recorder : undefined, webCodecs.record);
    s.start();
    await vi.advanceTimersByTimeAsync(10);
    await posted(companion.posts, 1);
    s.stop();
    expect(webCodecs.calls).toHaveLength(1);
    expect(webCodecs.calls[0].settings).toEqual({ durationSeconds: 2, fps: 15 });
    const [{ path, body }] = companion.posts;
    expect(path).toBe('/local-api/captures/r/result');
    expect(body.metadata).toEqual({ width: 1280, height: 720, fps: 15, durationSeconds: 2, sceneOnly: true });
    expect(body.dataUrl).toBe(`data:video/webm;base64,${btoa(String.fromCharCode(...WEBM))}`);
  });

  it('keeps the media recorder where it writes WebM', async () => {
    const { canvas } = fakeCanvas();
    const companion = fakeCompanion();
    companion.pending.push([{ id: 'r', kind: 'recording', options: { durationSeconds: 1 } }]);
    const webCodecs = encoder('records');
    const { Recorder, made } = fakeRecorderClass();
    const { s } = service(canvas, companion, Recorder, webCodecs.record);
    s.start();
    await vi.advanceTimersByTimeAsync(1_000);
    await posted(companion.posts, 1);
    s.stop();
    expect([made.length, webCodecs.calls.length]).toEqual([1, 0]);
  });

  it.each<['no-encoder' | 'breaks', string]>([
    ['no-encoder', 'Scene recording is unavailable in this WebView'],
    ['breaks', 'Scene recording failed'],
  ])('reports an encoder that is %s', async (outcome, message) => {
    const { canvas } = fakeCanvas();
    const companion = fakeCompanion();
    companion.pending.push([{ id: 'r', kind: 'recording', options: {} }]);
    const { s } = service(canvas, companion, undefined, encoder(outcome).record);
    s.start();
    await vi.advanceTimersByTimeAsync(10);
    await posted(companion.posts, 1);
    s.stop();
    expect(companion.posts).toEqual([{ path: '/local-api/captures/r/fail', body: { error: message } }]);
  });
});
