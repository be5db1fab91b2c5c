import type { CaptureFailBody, CaptureResultBody, PendingCapture, PendingCapturesReply } from '@tellaro/protocol/captures';
import { ROUTES, captureFailPath, captureResultPath } from '@tellaro/protocol/paths';
import { errorReplyText } from '../../core/error-reply';
import { resolveCompanionUrl } from '../routing';
import { browserCaptureEnvironment, captureRecording, captureScreenshot, type CaptureEnvironment } from './scene-capture';

export const CAPTURE_POLL_MS = 650;
const CAPTURE_FAILED = 'Capture failed';

export interface CaptureServiceOptions {
  fetch?: typeof fetch;
  resolve?: (path: string) => string;
  environment?: CaptureEnvironment;
  /** Draws the canvas at the size it is shown until the returned function is called. */
  holdFullResolution?: () => () => void;
}

/**
 * Answers the companion's requests for pictures and videos of the office:
 * polls the pending list, captures the 3D canvas only, and posts each result
 * or failure back. It has no user interface.
 */
export class CaptureService {
  private readonly active = new Set<string>();
  private timer: ReturnType<typeof setInterval> | undefined;
  private readonly http: typeof fetch;
  private readonly resolve: (path: string) => string;
  private readonly env: CaptureEnvironment;
  private readonly holdFullResolution: () => () => void;

  constructor(
    private readonly canvas: HTMLCanvasElement,
    options: CaptureServiceOptions = {},
  ) {
    this.http = options.fetch ?? ((input, init) => globalThis.fetch(input, init));
    this.resolve = options.resolve ?? ((path) => resolveCompanionUrl(path));
    this.env = options.environment ?? browserCaptureEnvironment();
    this.holdFullResolution = options.holdFullResolution ?? (() => () => {});
  }

  start(): void {
    if (this.timer !== undefined) return;
    void this.poll();
    // A fixed timer: a slow companion may make polls overlap; the active set keeps work single.
    this.timer = setInterval(() => void this.poll(), CAPTURE_POLL_MS);
  }

  stop(): void {
    clearInterval(this.timer);
    this.timer = undefined;
  }

  private async poll(): Promise<void> {
    let requests: PendingCapture[];
    try {
      const response = await this.http(this.resolve(ROUTES.capturesPending));
      if (!response.ok) return;
      const body = (await response.json()) as Partial<PendingCapturesReply> | null;
      requests = Array.isArray(body?.requests) ? body.requests : [];
    } catch {
      return; // the companion may be restarting; the next poll tries again
    }
    for (const request of requests) {
      if (typeof request?.id !== 'string' || this.active.has(request.id)) continue;
      this.active.add(request.id);
      void this.fulfil(request).finally(() => this.active.delete(request.id));
    }
  }

  private async fulfil(request: PendingCapture): Promise<void> {
    try {
      if (typeof request.options !== 'object' || request.options === null) {
        throw new Error('Capture request has no options');
      }
      const release = this.holdFullResolution();
      let result: CaptureResultBody;
      try {
        result =
          request.kind === 'recording'
            ? await captureRecording(this.canvas, request.options, this.env)
            : await captureScreenshot(this.canvas, request.options, this.env);
      } finally {
        release();
      }
      const response = await this.postJson(captureResultPath(request.id), result);
      // A refused upload would otherwise stay listed and be captured again and again.
      if (!response.ok) {
        throw new Error((await errorReplyText(response)) ?? `The companion refused the capture (status ${response.status})`);
      }
    } catch (error) {
      const message = error instanceof Error && error.message ? error.message : CAPTURE_FAILED;
      const failure: CaptureFailBody = { error: message };
      await this.postJson(captureFailPath(request.id), failure).catch(() => undefined);
    }
  }

  private postJson(path: string, body: unknown): Promise<Response> {
    return this.http(this.resolve(path), {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify(body),
    });
  }
}
