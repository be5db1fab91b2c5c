import { roleLaneLabel } from '../../core/roster/roles';
import type { PanelWorkerRegistry, PanelWorkstationRegistry } from '../collaborators';
import { PreviewHost, type LivePreview } from './preview-host';
import { buildWorkerPreview, buildWorkstationPreview } from '../../world/preview-scenes';

/** Builds previews; the Babylon ones by default, stand-ins where there is no WebGL. */
export interface PreviewFactory {
  worker(canvas: HTMLCanvasElement, workerId: string): LivePreview | undefined;
  workstation(canvas: HTMLCanvasElement, workstationId: string): LivePreview | undefined;
}

export function babylonPreviews(workers: PanelWorkerRegistry, workstations: PanelWorkstationRegistry): PreviewFactory {
  return {
    worker(canvas, workerId) {
      const definition = workers.getDefinition(workerId);
      const controller = workers.getById(workerId);
      if (!definition || !controller) return undefined; // no definition, no preview
      const record = controller.record;
      return buildWorkerPreview(canvas, {
        name: record.name,
        subtitle: roleLaneLabel(record.role) ?? '',
        color: definition.color,
        status: () => record.status,
        activity: () => record.activity,
        avatar: workers.getAvatar?.(workerId) ?? undefined,
        appearance: workers.getAppearance?.(workerId),
      });
    },
    workstation(canvas, workstationId) {
      const workstation = workstations.getById(workstationId);
      return workstation ? buildWorkstationPreview(canvas, workstation) : undefined;
    },
  };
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
