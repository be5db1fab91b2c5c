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
} from './inventory-model';
import {
  CREATOR_STEP_TITLES,
  CREATOR_TEMPLATES,
  LAST_STEP,
  kindLabel,
  stepFields,
  type CreatorState,
} from './inventory-creator';

const addSlot = html`<button type="button" class="wp-add-slot" data-action="inventory-add" aria-label="Add inventory item">
  <span>+</span><span>Add</span></button>`;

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

export function skillsView(profile: LaneProfile, custom: readonly CustomInventoryItem[]): TemplateResult {
  const n = skillCount(profile);
  return html`<section class="wp-section" data-view-section="skills">
    <div class="wp-section-head"><h3>Skills Inventory</h3><span>${n}/${INVENTORY_CAPACITY}</span></div>
    <div class="wp-grid">${skillCards(profile, custom).map(plainCard)}${addSlot}</div>
    ${capacity(n, 'skills')}
  </section>`;
}

export function toolsView(profile: LaneProfile, custom: readonly CustomInventoryItem[]): TemplateResult {
  const n1 = toolCount(profile);
  const equipped = equippedTools(profile);
  return html`<section class="wp-section" data-view-section="tools">
    <div class="wp-section-head"><h3>Tools Inventory</h3><span>${n1}/${INVENTORY_CAPACITY}</span></div>
    <div class="wp-grid">${toolCards(profile, custom).map(plainCard)}${addSlot}</div>
    ${capacity(n1, 'tools')}
    <div class="wp-equipped"><div class="wp-section-head"><span>Equipped tools (${Math.min(3, n1)})</span><span>Codex managed</span></div>
      <div class="wp-equipped-row"><span>Codex <small>Connected</small></span>
        ${equipped.map((t) => html`<span>${t} <small>Through Codex</small></span>`)}</div></div>
  </section>`;
}

function unifiedItem(card: InventoryCard): TemplateResult {
  const skill = card.category === 'skill';
  return html`<div class="wp-item" data-inventory-category=${card.category}>
    ${cardGlyph(card)}
    <div class="wp-item-text"><span class="wp-type">${skill ? 'Skill' : 'Tool'}</span>
      <strong data-item-name>${card.name}</strong><small>${card.detail}</small></div>
    ${card.meter !== undefined ? meter(card.meter) : nothing}
    <div class="wp-item-actions">
      <button type="button" data-action="item-use">${skill ? 'Use' : 'Run'}</button>
      <button type="button" data-action=${skill ? 'item-edit' : 'item-configure'}>${skill ? 'Edit' : 'Configure'}</button>
    </div></div>`;
}

export function unifiedInventoryView(profile: LaneProfile, custom: readonly CustomInventoryItem[]): TemplateResult {
  const cards = unifiedCards(profile, custom);
  const counts = unifiedCounts(cards);
  const tab = (filter: string, label: string, n: number) =>
    html`<button type="button" role="tab" data-inventory-filter=${filter}>${label} ${n}</button>`;
  return html`<section class="wp-section" data-view-section="inventory">
    <div class="wp-section-head"><h3>Inventory</h3><span>${counts.all} / ${INVENTORY_CAPACITY}</span></div>
    <div class="wp-capacity-bar"><i style=${`width:${counts.fill}%`}></i></div>
    <div class="wp-filter-tabs" role="tablist" aria-label="Inventory categories">
      ${tab('all', 'All', counts.all)}${tab('skill', 'Skills', counts.skill)}${tab('loop', 'Loops', counts.loop)}${tab('tool', 'Tools', counts.tool)}
    </div>
    ${cards.length ? html`<div class="wp-grid">${cards.map(unifiedItem)}</div>` : html`<p class="wp-empty">No inventory items yet.</p>`}
    ${addSlot}
  </section>`;
}

export function categoryPicker(loopsAvailable: boolean): TemplateResult {
  return html`<div class="wp-overlay" data-action="picker-close">
    <div class="wp-picker" role="dialog" data-picker>
      <button type="button" class="wp-close" data-action="picker-close" aria-label="Close">×</button>
      <span class="wp-eyebrow">Add to inventory</span>
      <h3>What would you like to create?</h3>
      <p>Choose a category to open its guided setup.</p>
      ${loopsAvailable
        ? html`<button type="button" class="wp-choice" data-action="picker-choose" data-category="loop"><span>↻</span><strong>Loop</strong><small>Repeatable multi-step work</small></button>`
        : nothing}
      <button type="button" class="wp-choice" data-action="picker-choose" data-category="skill"><span>◆</span><strong>Skill</strong><small>Reusable rules and playbooks</small></button>
      <button type="button" class="wp-choice" data-action="picker-choose" data-category="tool"><span>⌁</span><strong>Tool</strong><small>Codex connector or capability</small></button>
    </div></div>`;
}

export function inventoryCreatorView(state: CreatorState): TemplateResult {
  const kind = kindLabel(state.category);
  const f = state.fields;
  const fields = stepFields(state);
  const body = (): TemplateResult => {
    if (state.step === 0) {
      return html`<div class="wp-section-head"><span>${kind} templates</span><span>Quick start</span></div>
        <div class="wp-grid">${CREATOR_TEMPLATES.filter((t) => t.category === state.category).map(
          (t) => html`<button type="button" class=${`wp-template-card ${f.creatorTemplateId === t.id ? 'chosen' : ''}`}
            data-action="creator-template" data-template=${t.id}><span>${t.glyph}</span><strong>${t.name}</strong><small>${t.detail}</small></button>`,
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
          <button type="button" data-action="creator-test">Run test</button></div>`
      : nothing}`;
  };
  return html`<section class="wp-creator" data-creator>
    <button type="button" class="wp-close" data-action="creator-close" aria-label="Close creator">×</button>
    <span class="wp-eyebrow">Create ${kind}</span>
    <h3>${CREATOR_STEP_TITLES[state.step]}</h3>
    <ol class="wp-steps">${CREATOR_STEP_TITLES.map(
      (_, i) => html`<li class=${i === state.step ? 'active' : i < state.step ? 'complete' : ''}>${i + 1}</li>`,
    )}</ol>
    <form class="wp-creator-form" data-creator-form @submit=${(e: Event) => e.preventDefault()}>${keyed(state.step, body())}</form>
    <div class="wp-creator-nav">
      <button type="button" data-action="creator-back" ?disabled=${state.step === 0}>← Back</button>
      ${state.step < LAST_STEP
        ? html`<button type="button" class="wp-primary" data-action="creator-next">Next →</button>`
        : html`<button type="button" class="wp-primary" data-action="creator-save">Save ${kind}</button>`}
    </div>
  </section>`;
}
