import type { Settings } from '../../core/settings';
import { applyStudioLayout, readStudioLayout, type DecorEntry } from '../../core/studio/studio-layout';
import { nodePort } from './node-transform';
import { setInteractionPoint, stationPlacement, type StudioSceneOptions } from './studio-scene';

export interface SavedLayoutOptions extends Omit<StudioSceneOptions, 'assets'> {
  settings: Settings;
  /** Brings back a decor object saved with the layout; the studio that builds it loads on demand. */
  restoreDecor(id: string, entry: DecorEntry): void;
}

/** Puts the saved layout into the office at start: workers and desks with their interaction points at once, saved decor once the studio has loaded. */
export function applySavedLayout(o: SavedLayoutOptions): void {
  applyStudioLayout(readStudioLayout(o.settings), {
    worker: (id) => {
      const root = o.workers.getById(id)?.figure.root;
      return root ? nodePort(root) : undefined;
    },
    station: (id) => (o.workstations.getById(id) ? stationPlacement(o.scene, id) : undefined),
    setInteractionPoint: (id, point) => setInteractionPoint(o.workstations, id, point),
    decor: (id, entry) => o.restoreDecor(id, entry),
  });
}
