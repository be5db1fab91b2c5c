import { html, type TemplateResult } from 'lit-html';
import type { InboxItem } from '../../core/types';
import { formatFileSize, inboxGlyph, inboxSubtitle } from './inbox-store';

export function inboxCountLabel(n: number): string {
  return n === 1 ? `${n} context item` : `${n} context items`;
}

/** Newest first by creation time. */
export function newestFirst(items: readonly InboxItem[]): InboxItem[] {
  return [...items].sort((a, b) => b.createdAt - a.createdAt);
}

export type InboxAddKind = 'file' | 'folder' | 'note' | 'link';

/** What the Inbox's controls do. */
export interface InboxHandlers {
  add(kind: InboxAddKind): void;
  remove(itemId: string): void;
}

function card(item: InboxItem, on: InboxHandlers): TemplateResult {
  const size = typeof item.size === 'number' ? ` · ${formatFileSize(item.size)}` : '';
  return html`<div class="wp-inbox-item" data-inbox-item=${item.id}>
    <span class="wp-glyph">${inboxGlyph(item.type)}</span>
    <div class="wp-item-text"><strong>${item.title}</strong><small>${inboxSubtitle(item)}${size}</small></div>
    <button type="button" class="wp-remove" data-action="inbox-remove" data-item=${item.id}
      aria-label=${`Remove ${item.title}`} @click=${() => on.remove(item.id)}>×</button></div>`;
}

export function inboxView(items: readonly InboxItem[], on: InboxHandlers): TemplateResult {
  const add = (kind: InboxAddKind, label: string) =>
    html`<button type="button" data-action="inbox-add" data-kind=${kind} @click=${() => on.add(kind)}>${label}</button>`;
  return html`<section class="wp-section" data-view-section="dialogue">
    <div class="wp-section-head"><h3>Inbox</h3><span>${inboxCountLabel(items.length)}</span></div>
    <p class="wp-note">Reference files in place—large files are not copied or uploaded. Codex receives access only when you select the item for a task.</p>
    <div class="wp-inbox-add">
      ${add('file', '▤ Local file')}
      ${add('folder', '▱ Folder')}
      ${add('note', '✎ Note')}
      ${add('link', '⌁ Link')}
    </div>
    ${items.length
      ? html`<div class="wp-inbox-list">${newestFirst(items).map((item) => card(item, on))}</div>`
      : html`<div class="wp-empty"><span>▥</span><strong>Inbox empty</strong>
          <p>Add reusable local context here or forward completed work from a coworker.</p></div>`}
  </section>`;
}
