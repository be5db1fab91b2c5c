import { html, nothing, type TemplateResult } from 'lit-html';
import { keyed } from 'lit-html/directives/keyed.js';
import type { LaneProfile } from '../collaborators';
import { icon } from '../shared/markup';
import {
  INVENTORY_CAPACITY,
  equippedTools,
  percentOf,
  skillCards,
  skillCount,
  toolCards,
  toolCount,
  unifiedCards,
  unifiedCounts,
  type CustomInventoryItem,
  type InventoryCard,
  type InventoryCategory,
  type InventoryFilter,
} from './inventory-model';
import {
  CREATOR_STEP_TITLES,
  CREATOR_TEMPLATES,
  LAST_STEP,
  kindLabel,
  stepFields,
  type CreatorState,
} from './inventory-creator';

/** What the inventory views' controls do; items are named by their card's name. */
export interface InventoryHandlers {
  /** Opens the category picker of a new item. */
  add(): void;
  filter(filter: InventoryFilter): void;
  use(itemName: string): void;
  edit(itemName: string): void;
  configure(itemName: string): void;
}

/** What the category picker's controls do. */
export interface PickerHandlers {
  /** "loop" opens the loop builder; skills and tools the inventory creator. */
  choose(category: InventoryCategory | 'loop'): void;
  close(): void;
}

/** What the inventory creator's controls do. */
export interface CreatorHandlers {
  close(): void;
  template(templateId: string): void;
  next(): void;
  back(): void;
  test(): void;
  save(): void;
}

const addSlot = (on: InventoryHandlers) => html`<button type="button" class="wp-add-slot" data-action="inventory-add"
  aria-label="Add inventory item" @click=${on.add}><span>+</span><span>Add</span></button>`;

function capacity(n: number, noun: string): TemplateResult {
  const p = percentOf(n);
  return html`<div class="wp-capacity"><div class="wp-capacity-head"><span>Capacity</span>
    <span>${n} / ${INVENTORY_CAPACITY} ${noun}</span></div>
    <div class="wp-capacity-bar"><i style=${`width:${Math.min(100, p)}%`}></i></div><span>${p}%</span></div>`;
}

function meter(filled: number): TemplateResult {
  return html`<div class="wp-meter" data-filled=${filled}>${[0, 1, 2, 3, 4, 5].map(
    (i) => html`<i class=${i < filled ? 'on' : ''}></i>`,
  )}</div>`;
}

function cardGlyph(card: InventoryCard): TemplateResult {
  return card.glyph ? html`<span class="wp-glyph">${card.glyph}</span>` : html`<span class="wp-glyph">${icon(card.icon)}</span>`;
}

function plainCard(card: InventoryCard): TemplateResult {
  return html`<div class="wp-item" data-inventory-category=${card.category}>
    ${cardGlyph(card)}<div class="wp-item-text"><strong data-item-name>${card.name}</strong><small>${card.detail}</small></div>
    ${card.meter !== undefined ? meter(card.meter) : nothing}</div>`;
}

export function skillsView(
  profile: LaneProfile,
  custom: readonly CustomInventoryItem[],
  on: InventoryHandlers,
): TemplateResult {
  const n = skillCount(profile);
  return html`<section class="wp-section" data-view-section="skills">
    <div class="wp-section-head"><h3>Skills Inventory</h3><span>${n}/${INVENTORY_CAPACITY}</span></div>
    <div class="wp-grid">${skillCards(profile, custom).map(plainCard)}${addSlot(on)}</div>
    ${capacity(n, 'skills')}
  </section>`;
}

export function toolsView(
  profile: LaneProfile,
  custom: readonly CustomInventoryItem[],
  on: InventoryHandlers,
): TemplateResult {
  const n1 = toolCount(profile);
  const equipped = equippedTools(profile);
  return html`<section class="wp-section" data-view-section="tools">
    <div class="wp-section-head"><h3>Tools Inventory</h3><span>${n1}/${INVENTORY_CAPACITY}</span></div>
    <div class="wp-grid">${toolCards(profile, custom).map(plainCard)}${addSlot(on)}</div>
    ${capacity(n1, 'tools')}
    <div class="wp-equipped"><div class="wp-section-head"><span>Equipped tools (${Math.min(3, n1)})</span><span>Codex managed</span></div>
      <div class="wp-equipped-row"><span>Codex <small>Connected</small></span>
        ${equipped.map((t) => html`<span>${t} <small>Through Codex</small></span>`)}</div></div>
  </section>`;
}

function unifiedItem(card: InventoryCard, on: InventoryHandlers): TemplateResult {
  const skill = card.category === 'skill';
  const second = skill ? () => on.edit(card.name) : () => on.configure(card.name);
  return html`<div class="wp-item" data-inventory-category=${card.category}>
    ${cardGlyph(card)}
    <div class="wp-item-text"><span class="wp-type">${skill ? 'Skill' : 'Tool'}</span>
      <strong data-item-name>${card.name}</strong><small>${card.detail}</small></div>
    ${card.meter !== undefined ? meter(card.meter) : nothing}
    <div class="wp-item-actions">
      <button type="button" data-action="item-use" @click=${() => on.use(card.name)}>${skill ? 'Use' : 'Run'}</button>
      <button type="button" data-action=${skill ? 'item-edit' : 'item-configure'} @click=${second}>${skill ? 'Edit' : 'Configure'}</button>
    </div></div>`;
}

/** `loopItems` are Justin's loop cards, each with its own loop controls. */
export function unifiedInventoryView(
  profile: LaneProfile,
  custom: readonly CustomInventoryItem[],
  on: InventoryHandlers,
  loopItems: readonly TemplateResult[] = [],
): TemplateResult {
  const cards = unifiedCards(profile, custom);
  const counts = unifiedCounts(cards, loopItems.length);
  const tab = (filter: InventoryFilter, label: string, n: number) =>
    html`<button type="button" role="tab" data-inventory-filter=${filter} @click=${() => on.filter(filter)}>${label} ${n}</button>`;
  return html`<section class="wp-section" data-view-section="inventory">
    <div class="wp-section-head"><h3>Inventory</h3><span>${counts.all} / ${INVENTORY_CAPACITY}</span></div>
    <div class="wp-capacity-bar"><i style=${`width:${counts.fill}%`}></i></div>
    <div class="wp-filter-tabs" role="tablist" aria-label="Inventory categories">
      ${tab('all', 'All', counts.all)}${tab('skill', 'Skills', counts.skill)}${tab('loop', 'Loops', counts.loop)}${tab('tool', 'Tools', counts.tool)}
    </div>
    ${counts.all
      ? html`<div class="wp-grid">${cards.map((card) => unifiedItem(card, on))}${loopItems}</div>`
      : html`<p class="wp-empty">No inventory items yet.</p>`}
    ${addSlot(on)}
  </section>`;
}

export function categoryPicker(on: PickerHandlers): TemplateResult {
  // The overlay closes only for clicks outside the dialog it holds (clicks inside bubble up to it too).
  const outside = (event: Event) => {
    if (!(event.target as Element).closest('[data-picker]')) on.close();
  };
  const choice = (category: InventoryCategory | 'loop', glyph: string, name: string, detail: string) =>
    html`<button type="button" class="wp-choice" data-action="picker-choose" data-category=${category}
      @click=${() => on.choose(category)}><span>${glyph}</span><strong>${name}</strong><small>${detail}</small></button>`;
  return html`<div class="wp-overlay" data-action="picker-close" @click=${outside}>
    <div class="wp-picker" role="dialog" data-picker>
      <button type="button" class="wp-close" data-action="picker-close" aria-label="Close" @click=${on.close}>×</button>
      <span class="wp-eyebrow">Add to inventory</span>
      <h3>What would you like to create?</h3>
      <p>Choose a category to open its guided setup.</p>
      ${choice('loop', '↻', 'Loop', 'Repeatable multi-step work')}
      ${choice('skill', '◆', 'Skill', 'Reusable rules and playbooks')}
      ${choice('tool', '⌁', 'Tool', 'Codex connector or capability')}
    </div></div>`;
}

export function inventoryCreatorView(state: CreatorState, on: CreatorHandlers): TemplateResult {
  const kind = kindLabel(state.category);
  const f = state.fields;
  const fields = stepFields(state);
  const body = (): TemplateResult => {
    if (state.step === 0) {
      return html`<div class="wp-section-head"><span>${kind} templates</span><span>Quick start</span></div>
        <div class="wp-grid">${CREATOR_TEMPLATES.filter((t) => t.category === state.category).map(
          (t) => html`<button type="button" class=${`wp-template-card ${f.creatorTemplateId === t.id ? 'chosen' : ''}`}
            data-action="creator-template" data-template=${t.id} @click=${() => on.template(t.id)}><span>${t.glyph}</span><strong>${t.name}</strong><small>${t.detail}</small></button>`,
        )}</div>`;
    }
    if (state.step === LAST_STEP) {
      return html`<div class="wp-review"><span>${state.category === 'skill' ? '◆' : '⌁'}</span>
        <strong>${f.name || `New ${kind}`}</strong><p>${f.description || 'No purpose supplied'}</p>
        <dl><dt>Type</dt><dd>${kind}</dd><dt>Verification</dt><dd>${f.test || 'Not defined'}</dd>
        <dt>Status</dt><dd>${f.testStatus === 'passed' ? 'Test passed' : 'Ready to test'}</dd></dl></div>`;
    }
    return html`${fields.map((field) => {
      const value = (f[field.key] as string | undefined) ?? '';
      return html`<label class="wp-field"><span>${field.label}</span>${field.multiline
        ? html`<textarea name=${field.key} ?required=${field.required} placeholder=${field.placeholder} .value=${value}></textarea>`
        : html`<input name=${field.key} ?required=${field.required} placeholder=${field.placeholder} .value=${value} />`}</label>`;
    })}
    ${state.step === 3
      ? html`<div class="wp-test-card"><span>✓</span><strong>Safe test</strong>
          <p>${state.category === 'skill' ? 'Validate that instructions are complete and reusable.' : 'Check that Codex reports this tool or connector as available.'}</p>
          <button type="button" data-action="creator-test" @click=${on.test}>Run test</button></div>`
      : nothing}`;
  };
  return html`<section class="wp-creator" data-creator>
    <button type="button" class="wp-close" data-action="creator-close" aria-label="Close creator" @click=${on.close}>×</button>
    <span class="wp-eyebrow">Create ${kind}</span>
    <h3>${CREATOR_STEP_TITLES[state.step]}</h3>
    <ol class="wp-steps">${CREATOR_STEP_TITLES.map(
      (_, i) => html`<li class=${i === state.step ? 'active' : i < state.step ? 'complete' : ''}>${i + 1}</li>`,
    )}</ol>
    <form class="wp-creator-form" data-creator-form @submit=${(e: Event) => e.preventDefault()}>${keyed(state.step, body())}</form>
    <div class="wp-creator-nav">
      <button type="button" data-action="creator-back" ?disabled=${state.step === 0} @click=${on.back}>← Back</button>
      ${state.step < LAST_STEP
        ? html`<button type="button" class="wp-primary" data-action="creator-next" @click=${on.next}>Next →</button>`
        : html`<button type="button" class="wp-primary" data-action="creator-save" @click=${on.save}>Save ${kind}</button>`}
    </div>
  </section>`;
}
