import type { InboxItem } from '../../core/types';
import { SettingsKeys, type Settings } from '../../core/settings';

/** The store keeps only the newest items of all workers together. */
export const INBOX_LIMIT = 300;

export const INBOX_GLYPHS: Record<string, string> = {
  file: '▤',
  folder: '▱',
  result: '✓',
  link: '⌁',
  note: '✎',
};

export function inboxGlyph(type: string): string {
  return INBOX_GLYPHS[type] ?? '✎';
}

/** Subtitle of an item: who forwarded it, else where it lives, else what it is. */
export function inboxSubtitle(item: InboxItem): string {
  if (item.sourceWorkerId) return `From @${item.sourceWorkerId}`;
  return item.path || item.type;
}

export function formatFileSize(bytes: number): string {
  const k = 1024;
  if (bytes < k) return `${bytes} B`;
  if (bytes < k ** 2) return `${(bytes / k).toFixed(1)} KB`;
  if (bytes < k ** 3) return `${(bytes / k ** 2).toFixed(1)} MB`;
  return `${(bytes / k ** 3).toFixed(1)} GB`;
}

/** Last non-empty segment of a path or URL split at either slash; the whole text when none. */
export function lastSegment(text: string): string {
  const parts = text.split(/[\\/]/).filter((p) => p.length > 0);
  return parts.length ? parts[parts.length - 1] : text;
}

export function noteItem(text: string): Partial<InboxItem> | undefined {
  const trimmed = text.trim();
  if (!trimmed) return undefined;
  return { type: 'note', title: trimmed.slice(0, 72), content: trimmed };
}

export function linkItem(text: string): Partial<InboxItem> | undefined {
  const trimmed = text.trim();
  if (!trimmed) return undefined;
  return { type: 'link', title: lastSegment(trimmed), path: trimmed };
}

export interface InboxStoreOptions {
  settings: Settings;
  /** The clock that dates new items. */
  now?: () => number;
}

/** Every worker's Inbox, oldest first, persisted whole on each change. */
export class InboxStore {
  private items: InboxItem[];
  private readonly settings: Settings;
  private readonly now: () => number;

  constructor(options: InboxStoreOptions) {
    this.settings = options.settings;
    this.now = options.now ?? Date.now;
    this.items = this.load();
  }

  private load(): InboxItem[] {
    const stored = this.settings.readJson<unknown>(SettingsKeys.inboxItems, []);
    return Array.isArray(stored) ? (stored.filter((i) => i && typeof i === 'object') as InboxItem[]) : [];
  }

  persist(): void {
    this.settings.writeJson(SettingsKeys.inboxItems, this.items.slice(-INBOX_LIMIT));
  }

  /** That worker's items in stored order (oldest first). */
  inboxFor(workerId: string): InboxItem[] {
    return this.items.filter((i) => i.workerId === workerId);
  }

  add(workerId: string, partial: Partial<InboxItem>): InboxItem {
    const item = {
      ...partial,
      id: crypto.randomUUID(),
      createdAt: this.now(),
      workerId,
    } as InboxItem;
    this.items.push(item);
    this.persist();
    return item;
  }

  remove(id: string): void {
    this.items = this.items.filter((i) => i.id !== id);
    this.persist();
  }

  get size(): number {
    return this.items.length;
  }
}
