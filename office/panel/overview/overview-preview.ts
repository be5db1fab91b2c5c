import type { AgentPreviewLook } from '../creator/agent-creator';
import { PreviewHost, type LivePreview } from './preview-host';

/** Builds previews: the world's Babylon ones in the app, stand-ins where there is no WebGL. */
export interface PreviewFactory {
  worker(canvas: HTMLCanvasElement, workerId: string): LivePreview | undefined;
  workstation(canvas: HTMLCanvasElement, workstationId: string): LivePreview | undefined;
  /** The figure of a worker still being made in the agent creator. */
  agent?(canvas: HTMLCanvasElement, look: AgentPreviewLook): LivePreview | undefined;
}

/** The Overview's one live preview: of the picked workstation, else of the worker. */
export class OverviewPreview {
  readonly host = new PreviewHost();

  constructor(private readonly factory: PreviewFactory) {}

  /** After a render: keep, replace or build the preview on the rendered canvas. */
  sync(container: ParentNode, workerId: string, workstationId: string | undefined): void {
    const canvas = container.querySelector<HTMLCanvasElement>('canvas[data-preview]');
    if (workstationId) {
      this.host.show(canvas, `ws:${workstationId}`, (c) => this.factory.workstation(c, workstationId));
    } else {
      this.host.show(canvas, `worker:${workerId}`, (c) => this.factory.worker(c, workerId));
    }
  }

  resize(): void {
    this.host.resize();
  }

  dispose(): void {
    this.host.dispose();
  }
}
