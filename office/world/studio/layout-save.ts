import type { Settings, WriteOutcome } from '../../core/settings';
import { saveStudioLayout } from '../../core/studio/studio-layout';
import { nodePort } from './node-transform';
import type { StudioAssets } from './studio-assets';
import { setInteractionPoint, stationPlacement, type StudioSceneOptions } from './studio-scene';

/**
 * Saves every worker's and desk's placement and the decor standing in the
 * office now, but for the decor named in `leaveOut` (models whose bytes could
 * not be kept, which a restart could not build again).
 */
export function saveLayout(
  o: StudioSceneOptions & { settings: Settings; assets: StudioAssets; leaveOut?: ReadonlySet<string>; pendingDecor?: ReadonlySet<string> },
): WriteOutcome {
  return saveStudioLayout(o.settings, {
    workers: o.workers.getAll().map((w) => ({ id: w.id, root: nodePort(w.figure.root) })),
    stations: o.workstations
      .getAll()
      .map((w) => stationPlacement(o.scene, w.id))
      .filter((s) => s !== undefined),
    decor: o.assets.entries().filter((d) => !o.leaveOut?.has(d.id)),
    ...(o.pendingDecor ? { pendingDecor: o.pendingDecor } : {}),
    setInteractionPoint: (id, point) => setInteractionPoint(o.workstations, id, point),
  });
}
