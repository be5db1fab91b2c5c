import type { Settings, WriteFailure } from '../../core/settings';
import type { ToastTone } from '../../core/types';

export const STORAGE_FULL = 'Your latest changes could not be saved: this page’s storage is full.';
export const STORAGE_FAILED = 'Your latest changes could not be saved in this page’s storage.';

export function storageNoticeText(failure: WriteFailure): string {
  return failure.full ? STORAGE_FULL : STORAGE_FAILED;
}

/** Tells the user once when the office's settings stop being saved; returns the unsubscribe. */
export function noticeStorageFailures(settings: Settings, notify: (message: string, tone: ToastTone) => void): () => void {
  return settings.onWriteFailure((failure) => notify(storageNoticeText(failure), 'info'));
}
