import { roleLaneLabel } from '../core/roster/roles';
import type { PanelWorkerRegistry, PanelWorkstationRegistry } from '../panel/collaborators';
import type { PreviewFactory } from '../panel/overview/overview-preview';
import { buildOfficePreview, buildWorkerPreview, buildWorkstationPreview } from '../world/preview-scenes';

/** The panel's overview previews drawn by the world: a worker's own figure, a workstation's furniture. */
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
    agent(canvas, look) {
      return buildWorkerPreview(canvas, {
        name: look.name,
        subtitle: look.role,
        color: look.color,
        status: () => 'idle',
        activity: () => undefined,
        upperRadius: 6.2,
        lightIntensity: 1.45,
      });
    },
    workstation(canvas, workstationId) {
      const workstation = workstations.getById(workstationId);
      return workstation ? buildWorkstationPreview(canvas, workstation) : undefined;
    },
  };
}

/** The office hub's picture: every workstation and every worker that has a definition. */
export function officeHubPreview(workers: PanelWorkerRegistry, workstations: PanelWorkstationRegistry) {
  return (canvas: HTMLCanvasElement) =>
    buildOfficePreview(canvas, {
      workstations: workstations.getAll(),
      workers: workers.getAll().flatMap(({ record }) => {
        const definition = workers.getDefinition(record.id);
        return definition
          ? [{ name: record.name, subtitle: roleLaneLabel(record.role) ?? '', color: definition.color, position: definition.startPosition }]
          : [];
      }),
    });
}
