import type { WorkstationRecord } from '../core/types';

/** Class of every workstation label in the world overlay. */
export const WORKSTATION_LABEL_CLASS = 'workstation-label';

// Only what placement relies on; the tag's look (monospace 9 px, cream on
// translucent dark brown, brown border, 5 px corners) is the page stylesheet's
// `.workstation-label` rule, so the office's palette lives in one place.
const LABEL_STYLE: Partial<CSSStyleDeclaration> = {
  position: 'absolute',
  left: '0',
  top: '0',
  transformOrigin: '0 0',
  pointerEvents: 'none',
};

/**
 * A small monospace tag carrying the workstation's id, appended to the world
 * overlay and hidden (the `hidden` attribute) until the debug view shows it.
 * Its top-left corner is its anchor: the label projection places it with a
 * CSS translation from the overlay's corner.
 */
export function createWorkstationLabel(overlay: HTMLElement, workstation: WorkstationRecord): HTMLElement {
  const label = overlay.ownerDocument.createElement('div');
  label.className = WORKSTATION_LABEL_CLASS;
  label.dataset.workstationId = workstation.id;
  label.textContent = workstation.id;
  Object.assign(label.style, LABEL_STYLE);
  label.hidden = true;
  overlay.appendChild(label);
  return label;
}
