import type { LivePreview } from '../../core/ports/live-preview';

export type { LivePreview };

export type PreviewBuilder = (canvas: HTMLCanvasElement) => LivePreview | undefined;

/**
 * Holds the panel's one live 3D preview. A render asks for the preview of a
 * subject on a canvas: the same subject on the same canvas keeps the running
 * preview (only its live values are refreshed); anything else disposes the old
 * preview before the next one is built, so at most one preview engine exists.
 */
export class PreviewHost {
  private current: { key: string; canvas: HTMLCanvasElement; preview: LivePreview } | null = null;

  get active(): boolean {
    return this.current !== null;
  }

  get key(): string | null {
    return this.current?.key ?? null;
  }

  show(canvas: HTMLCanvasElement | null, key: string, build: PreviewBuilder): void {
    if (!canvas) {
      this.dispose();
      return;
    }
    if (this.current && this.current.key === key && this.current.canvas === canvas) {
      this.current.preview.update();
      return;
    }
    this.dispose();
    let preview: LivePreview | undefined;
    try {
      preview = build(canvas);
    } catch {
      preview = undefined; // no WebGL here: the overview works without its picture
    }
    if (preview) this.current = { key, canvas, preview };
  }

  resize(): void {
    this.current?.preview.resize();
  }

  dispose(): void {
    const current = this.current;
    this.current = null;
    current?.preview.dispose();
  }
}
