import { html, type TemplateResult } from 'lit-html';
import { live } from 'lit-html/directives/live.js';
import type { SnapField } from '../../core/studio/snapping';
import { ASSET_DRAG_TYPE, LIBRARY_KINDS, type StudioPanelModel, type StudioPanelPort } from '../../core/studio/studio-panel';

const TOOLS = [
  { mode: 'move', glyph: '✥', label: 'Move', hint: 'W · Position' },
  { mode: 'rotate', glyph: '↻', label: 'Rotate', hint: 'E · Orientation' },
  { mode: 'scale', glyph: '⤢', label: 'Scale', hint: 'R · Size' },
] as const;

const SWITCHES = [
  { name: 'grid', glyph: '▦', label: 'Grid' },
  { name: 'snap', glyph: '⌗', label: 'Snap' },
  { name: 'vertex', glyph: '◇', label: 'Vertex' },
] as const;

const INCREMENTS: { field: SnapField; label: string; min: number; max: number; step: number; unit: string }[] = [
  { field: 'move', label: 'Move', min: 0.01, max: 100, step: 0.01, unit: 'units' },
  { field: 'rotation', label: 'Rotate', min: 1, max: 180, step: 1, unit: '°' },
  { field: 'scale', label: 'Scale', min: 0.01, max: 10, step: 0.01, unit: 'units' },
];

async function chooseModel(studio: StudioPanelPort, input: HTMLInputElement): Promise<void> {
  const file = input.files?.[0];
  try {
    if (file) await studio.importModel({ name: file.name, size: file.size, read: () => file.arrayBuffer() });
  } finally {
    // Reset, so that choosing the same file again is a change too.
    input.value = '';
  }
}

/** The Studio tab: tools, switches, history, snap increments, inspector, asset library and object list. */
export function studioTab(m: StudioPanelModel, studio: StudioPanelPort): TemplateResult {
  const { inspector } = m;
  return html`<section class="hub-section studio" data-studio>
    <header class="studio-hero">
      <div><small class="hub-eyebrow">3D layout editor</small><h3>Office Studio</h3>
        <p>Select an object, choose a transform tool, then edit it directly in the main office.</p></div>
      <button type="button" class="hub-primary" data-studio-save @click=${() => studio.saveLayout()}><span>✓</span> Save office layout</button>
    </header>
    <div class="studio-toolbar" role="toolbar" aria-label="Transform tools">
      ${TOOLS.map(
        (t) => html`<button type="button" class=${m.mode === t.mode ? 'active' : ''} data-studio-mode=${t.mode}
          aria-pressed=${m.mode === t.mode} @click=${() => studio.setMode(t.mode)}>
          <span>${t.glyph}</span><strong>${t.label}</strong><small>${t.hint}</small></button>`,
      )}
    </div>
    <div class="studio-toolbar" role="toolbar" aria-label="Studio alignment and history">
      ${SWITCHES.map(
        (s) => html`<button type="button" class=${m[s.name] ? 'active' : ''} data-studio-switch=${s.name}
          aria-pressed=${m[s.name]} @click=${() => studio.toggle(s.name)}><span>${s.glyph}</span> ${s.label}</button>`,
      )}
      <button type="button" data-studio-undo ?disabled=${!m.canUndo} @click=${() => studio.undo()}><span>↶</span> Undo</button>
      <button type="button" data-studio-redo ?disabled=${!m.canRedo} @click=${() => studio.redo()}><span>↷</span> Redo</button>
      <button type="button" data-studio-reset ?disabled=${!inspector.selected} @click=${() => studio.resetSelection()}><span>⟲</span> Reset</button>
    </div>
    <fieldset class="studio-increments"><legend>Snap increments</legend>
      ${INCREMENTS.map(
        (i) => html`<label>${i.label}
          <input type="number" min=${i.min} max=${i.max} step=${i.step} data-studio-increment=${i.field}
            .value=${live(String(m.increments[i.field]))}
            @change=${(e: Event) => studio.setIncrement(i.field, (e.target as HTMLInputElement).value)} /> ${i.unit}</label>`,
      )}
    </fieldset>
    <div class="studio-inspector" data-studio-inspector>
      <strong data-studio-selection-title>${inspector.title}</strong><small data-studio-selection-detail>${inspector.detail}</small>
      <button type="button" class=${inspector.editingInteraction ? 'active' : ''} data-studio-interaction
        ?disabled=${!inspector.station} @click=${() => studio.toggleInteraction()}>◎ Interaction point</button>
    </div>
    <section class="studio-library" data-studio-library>
      <header class="hub-section-head"><h3>3D Asset Library</h3>
        <button type="button" data-studio-import @click=${(e: Event) =>
          (e.currentTarget as HTMLElement).parentElement?.parentElement?.querySelector<HTMLInputElement>('input[type=file]')?.click()}>＋ Import GLB</button></header>
      <p>Drag an asset onto the main office, or click to place it in the center.</p>
      <div class="studio-cards">
        ${LIBRARY_KINDS.map(
          (k) => html`<button type="button" class="studio-card" draggable="true" data-studio-library-kind=${k.kind}
            @click=${() => studio.place(k.kind)}
            @dragstart=${(e: DragEvent) => e.dataTransfer?.setData(ASSET_DRAG_TYPE, k.kind)}>
            ${m.libraryThumbnails[k.kind]
              ? html`<img src=${m.libraryThumbnails[k.kind]!} alt=${`${k.kind} 3D preview`} />`
              : html`<span class="studio-glyph">${k.glyph}</span>`}
            <strong>${k.title}</strong><small>${k.category}</small></button>`,
        )}
      </div>
      <input type="file" hidden accept=".glb,.gltf,model/gltf-binary,model/gltf+json" data-studio-file
        @change=${(e: Event) => void chooseModel(studio, e.target as HTMLInputElement)} />
      <p class="studio-note"><span>⇲</span> <strong>Drop into the 3D office</strong> <small>Materials and embedded textures are preserved.</small></p>
    </section>
    <header class="hub-section-head"><h3>Scene objects</h3><span class="hub-tag" data-studio-object-count>${m.objects.length}</span></header>
    <div class="studio-objects" data-studio-objects>
      ${m.objects.map(
        (o) => html`<button type="button" class=${`studio-card${o.targetId === m.selectedTargetId ? ' selected' : ''}`}
          data-studio-target=${o.targetId} @click=${() => studio.select(o.targetId)}>
          ${o.thumbnail ? html`<img src=${o.thumbnail} alt=${`3D preview of ${o.title}`} />` : html`<span class="studio-glyph">${o.glyph}</span>`}
          <strong>${o.title}</strong><small>${o.subtitle}</small></button>`,
      )}
    </div>
    <p class="studio-tip">Tip: drag the colored gizmo axes in the main office. Use W, E, and R to switch transforms.</p>
  </section>`;
}
