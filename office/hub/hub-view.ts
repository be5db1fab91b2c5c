import { html, type TemplateResult } from 'lit-html';
import { HUB_TABS, type HubTabId } from './hub-state';

export interface HubFrame {
  title: string;
  subtitle: string;
  tab: HubTabId;
  /** Whether the office has a studio; without one its tab stays out of the row. */
  studio: boolean;
  selectTab(tab: HubTabId): void;
  content: TemplateResult;
}

/** Header with the office profile, the tab row, and the current tab's content. */
export function hubView(f: HubFrame): TemplateResult {
  return html`<section class="office-hub" data-office-hub data-hub-tab-shown=${f.tab}>
    <header class="hub-header">
      <span class="hub-brand">TL</span>
      <div><small class="hub-eyebrow">Office command center</small><h2 data-hub-title>${f.title}</h2>
        <p data-hub-subtitle>${f.subtitle}</p></div>
      <button type="button" class="hub-more" aria-label="Edit office profile" title="Edit office profile"
        data-action="edit-office-profile" @click=${() => f.selectTab('settings')}>•••</button>
    </header>
    <nav class="hub-tabs" aria-label="Office hub">
      ${HUB_TABS.filter((t) => t.id !== 'studio' || f.studio).map(
        (t) => html`<button type="button" class=${t.id === f.tab ? 'active' : ''} data-hub-tab=${t.id}
          aria-current=${t.id === f.tab ? 'page' : 'false'} @click=${() => f.selectTab(t.id)}>
          <span class="hub-tab-glyph">${t.glyph}</span><span>${t.label}</span></button>`,
      )}
    </nav>
    <div class="hub-content">${f.content}</div>
  </section>`;
}
