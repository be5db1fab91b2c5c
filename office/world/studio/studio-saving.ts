import type { Settings, WriteOutcome } from '../../core/settings';
import { releaseModels, storeModels } from '../../core/studio/model-keeping';
import type { ModelStore } from '../../core/studio/model-store';
import { saveLayout } from './layout-save';
import type { StudioAssets } from './studio-assets';
import type { StudioSceneOptions } from './studio-scene';

export const LAYOUT_SAVED = 'Office Studio layout saved';
export const LAYOUT_STORE_FULL = 'The office layout could not be saved: this page’s storage is full.';
export const LAYOUT_STORE_FAILED = 'The office layout could not be saved in this page’s storage.';

export interface StudioSavingOptions extends StudioSceneOptions {
  settings: Settings;
  assets: StudioAssets;
  models: ModelStore;
  /** Saved models still being built at start, by asset id with the key of their bytes: their entries and bytes stay. */
  restoring(): ReadonlyMap<string, string>;
  notify(message: string, tone: 'info' | 'success'): void;
}

function refusal(outcome: Exclude<WriteOutcome, 'written'>): string {
  return outcome === 'full' ? LAYOUT_STORE_FULL : LAYOUT_STORE_FAILED;
}

/**
 * "Save office layout": the bytes of imported models first, then the layout,
 * which names only models whose bytes are kept, then the release of bytes
 * nothing needs. Saves run one after another, and the toast says how it ended.
 */
export class StudioSaving {
  private queue: Promise<void> = Promise.resolve();

  constructor(private readonly o: StudioSavingOptions) {}

  save(): Promise<void> {
    this.queue = this.queue
      .then(() => this.saveNow())
      .catch((error: unknown) => this.o.notify(error instanceof Error && error.message ? `${LAYOUT_STORE_FAILED} ${error.message}` : LAYOUT_STORE_FAILED, 'info'));
    return this.queue;
  }

  private async saveNow(): Promise<void> {
    const { o } = this;
    const placedModels = o.assets.placedModels();
    const failed = await storeModels(o.models, placedModels);
    const leaveOut = new Set(placedModels.filter((a) => failed.has(a.modelKey!)).map((a) => a.id));
    const pending = o.restoring();
    const outcome = saveLayout({ ...o, leaveOut, pendingDecor: new Set(pending.keys()) });
    if (outcome !== 'written') return o.notify(refusal(outcome), 'info');
    await releaseModels(o.models, new Set([...o.assets.heldModelKeys(), ...pending.values()]));
    if (failed.size === 0) return o.notify(LAYOUT_SAVED, 'success');
    const first = [...failed.values()][0];
    const names = [...failed.values()].map((f) => f.title).join(', ');
    o.notify(`${LAYOUT_SAVED}, but ${names} could not be kept for the next start: ${first.reason}`, 'info');
  }
}
