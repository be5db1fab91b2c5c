import { html, type TemplateResult } from 'lit-html';
import { live } from 'lit-html/directives/live.js';
import { SettingsKeys, type Settings } from '../../core/settings';
import { DEFAULT_FACE_APPEARANCE, type FaceAppearance, type ToastTone } from '../../core/types';

type NumericField = 'faceRotationX' | 'faceRotationY' | 'faceRotationZ' | 'faceScale' | 'faceOffsetX' | 'faceOffsetY' | 'faceOffsetZ';

interface Slider {
  label: string;
  field: NumericField;
  min: number;
  max: number;
  step: number;
  unit: string;
}

const ROTATIONS: Slider[] = [
  { label: 'Rotate X', field: 'faceRotationX', min: -180, max: 180, step: 1, unit: '°' },
  { label: 'Rotate Y', field: 'faceRotationY', min: -180, max: 180, step: 1, unit: '°' },
  { label: 'Rotate Z', field: 'faceRotationZ', min: -180, max: 180, step: 1, unit: '°' },
];
const PLACEMENT: Slider[] = [
  { label: 'Scale', field: 'faceScale', min: 0.4, max: 2, step: 0.05, unit: '×' },
  { label: 'Horizontal', field: 'faceOffsetX', min: -0.6, max: 0.6, step: 0.02, unit: '' },
  { label: 'Vertical', field: 'faceOffsetY', min: -0.6, max: 0.6, step: 0.02, unit: '' },
  { label: 'Depth', field: 'faceOffsetZ', min: -0.25, max: 0.3, step: 0.01, unit: '' },
];
const UNITS: Record<NumericField, string> = Object.fromEntries([...ROTATIONS, ...PLACEMENT].map((s) => [s.field, s.unit])) as Record<NumericField, string>;

export type FaceControl = 'front' | 'flip-180' | 'mirror' | 'flip-horizontal' | 'flip-vertical' | 'reset' | 'remove';

/** A slider's read-out: at most two decimals, then its unit. */
export function faceReadout(field: NumericField, value: number): string {
  return `${Number(value.toFixed(2))}${UNITS[field]}`;
}

/** The appearance after one of the face buttons (not "remove", which drops the image). */
export function adjustedAppearance(current: FaceAppearance, control: Exclude<FaceControl, 'remove'>): FaceAppearance {
  const next = { ...current };
  switch (control) {
    case 'front':
      return { ...next, faceRotationX: 0, faceRotationY: 0, faceRotationZ: 0, faceFlipX: false, faceFlipY: false };
    case 'flip-180':
      return { ...next, faceRotationZ: next.faceRotationZ === 180 ? 0 : 180 };
    case 'mirror':
    case 'flip-horizontal':
      return { ...next, faceFlipX: !next.faceFlipX };
    case 'flip-vertical':
      return { ...next, faceFlipY: !next.faceFlipY };
    case 'reset':
      return { ...DEFAULT_FACE_APPEARANCE };
  }
}

export interface FaceEditorDeps {
  workers: {
    getAppearance?(workerId: string): FaceAppearance;
    setAppearance?(workerId: string, appearance: Partial<FaceAppearance>): void;
    setAvatar?(workerId: string, dataUrl?: string | null): void;
  };
  settings: Settings;
  notify(message: string, tone: ToastTone): void;
  render(): void;
}

export interface FaceHandlers {
  slide(workerId: string, event: Event): void;
  adjust(workerId: string, control: FaceControl): void;
}

export function faceHandlers(deps: FaceEditorDeps): FaceHandlers {
  const { workers } = deps;
  return {
    // Every input event while dragging: stored and applied, only the read-out redrawn. The read-out's
    // text is a live property binding with no lit markers inside, so writing it here leaves lit's parts
    // intact and the next render compares against what is on screen.
    slide(workerId, event) {
      const input = event.currentTarget as HTMLInputElement;
      const field = input.dataset.faceField as NumericField;
      const appearance = workers.getAppearance?.(workerId);
      if (!appearance || typeof appearance[field] !== 'number') return;
      const value = Number(input.value);
      if (!Number.isFinite(value)) return;
      workers.setAppearance?.(workerId, { ...appearance, [field]: value });
      const readout = input.closest('label')?.querySelector('[data-face-readout]');
      if (readout) readout.textContent = faceReadout(field, value);
    },
    adjust(workerId, control) {
      if (control === 'remove') {
        workers.setAvatar?.(workerId, null);
        // A new image starts from the default face, not from the removed settings.
        deps.settings.remove(SettingsKeys.appearance(workerId));
        deps.render();
        deps.notify('Face overlay removed', 'info');
        return;
      }
      const appearance = workers.getAppearance?.(workerId);
      if (!appearance) return;
      workers.setAppearance?.(workerId, adjustedAppearance(appearance, control));
      deps.render();
    },
  };
}

function slider(workerId: string, s: Slider, appearance: FaceAppearance, on: FaceHandlers): TemplateResult {
  const value = appearance[s.field];
  return html`<label class="face-slider">
    <span>${s.label}</span>
    <input type="range" min=${s.min} max=${s.max} step=${s.step} .value=${String(value)} data-face-field=${s.field}
      @input=${(event: Event) => on.slide(workerId, event)} />
    <output data-face-readout .textContent=${live(faceReadout(s.field, value))}></output>
  </label>`;
}

/** The face editor block of the worker details, shown only while the worker has an avatar image. */
export function faceEditorView(workerId: string, appearance: FaceAppearance, on: FaceHandlers): TemplateResult {
  const button = (control: FaceControl, label: string) =>
    html`<button type="button" class="wp-button" data-face-control=${control} @click=${() => on.adjust(workerId, control)}>${label}</button>`;
  return html`<details class="wp-face-editor" data-aside="faceEditor">
    <summary><strong>Customize face</strong> <small>Orientation &amp; placement</small></summary>
    <div class="face-row">${button('front', 'Front')}${button('flip-180', 'Flip 180°')}${button('mirror', 'Mirror')}</div>
    <h4>Orientation</h4>
    ${ROTATIONS.map((s) => slider(workerId, s, appearance, on))}
    <div class="face-row">${button('flip-vertical', 'Flip vertical')}${button('flip-horizontal', 'Flip horizontal')}</div>
    <h4>Placement</h4>
    ${PLACEMENT.map((s) => slider(workerId, s, appearance, on))}
    <div class="face-row">${button('reset', 'Reset face')}${button('remove', 'Remove image')}</div>
  </details>`;
}
