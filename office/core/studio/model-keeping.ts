import type { ModelFormat } from './model-check';
import type { ModelStore } from './model-store';

/** An imported model standing in the office; `bytes` are there until the model store holds them. */
export interface UnsavedModel {
  modelKey?: string;
  title: string;
  bytes?: ArrayBuffer;
  format?: ModelFormat;
}

function reasonOf(error: unknown): string {
  return error instanceof Error && error.message ? error.message : 'the browser refused to store it';
}

/**
 * Puts the bytes of placed models into the store, once each: a model whose
 * bytes are stored lets go of its copy in memory. Returns the models that
 * could not be stored, by key, with the reason; they keep their bytes for the
 * next save.
 */
export async function storeModels(store: ModelStore, models: readonly UnsavedModel[]): Promise<Map<string, { title: string; reason: string }>> {
  const failed = new Map<string, { title: string; reason: string }>();
  for (const model of models) {
    if (!model.modelKey || !model.bytes || !model.format) continue;
    try {
      await store.put(model.modelKey, { bytes: model.bytes, format: model.format });
      model.bytes = undefined;
    } catch (error) {
      failed.set(model.modelKey, { title: model.title, reason: reasonOf(error) });
    }
  }
  return failed;
}

/**
 * Lets go of stored models that nothing needs any more. `held` names every
 * model the office may still save: placed ones, deleted ones an undo can bring
 * back, and saved ones still being built at start. A failure leaves the bytes
 * for the next save to clear.
 */
export async function releaseModels(store: ModelStore, held: ReadonlySet<string>): Promise<void> {
  try {
    for (const key of await store.keys()) if (!held.has(key)) await store.delete(key);
  } catch {
    // Unused bytes only take room; the next save tries again.
  }
}
