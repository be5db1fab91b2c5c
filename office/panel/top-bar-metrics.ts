import type { PanelTaskStore, PanelWorkerRegistry } from './collaborators';
import { PanelRegions as R } from './shared/panel-regions';

/** The top bar's three counts: workers, tasks still open, tasks completed. */
export function renderTopBarMetrics(root: HTMLElement, workers: PanelWorkerRegistry, tasks: PanelTaskStore): void {
  const all = tasks.getAll();
  const set = (id: string, text: string) => {
    const el = root.querySelector<HTMLElement>(`#${id}`);
    if (el) el.textContent = text;
  };
  set(R.metricWorkers, String(workers.getAll().length));
  set(R.metricActive, String(all.filter((t) => t.status !== 'completed' && t.status !== 'failed').length));
  set(R.metricCompleted, String(all.filter((t) => t.status === 'completed').length));
}
