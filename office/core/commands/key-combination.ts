/** The parts of a key press that name a key combination; a DOM keyboard event has them all. */
export interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

// Control, Shift, Alt and Meta under every name a keyboard event gives them:
// the web view here names the logo key "Super" (or "Hyper", "OS" in older
// engines) and the right Alt of many layouts "AltGraph".
const MODIFIER_KEYS = new Set(['Control', 'Shift', 'Alt', 'Meta', 'AltGraph', 'Super', 'Hyper', 'OS']);

/** A press of a modifier on its own, which names no combination yet. */
export function isModifierOnly(press: Pick<KeyPress, 'key'>): boolean {
  return MODIFIER_KEYS.has(press.key);
}

function keyName(key: string): string {
  if (key === ' ') return 'Space';
  // Array.from counts a character outside the basic plane as one.
  if (Array.from(key).length === 1) return key.toUpperCase();
  return key.charAt(0).toUpperCase() + key.slice(1);
}

/**
 * The text a key combination is stored and shown as: "Ctrl", "Alt", "Shift"
 * in that order, then the key, joined by "+". The command key counts as Ctrl,
 * so a binding made on one keyboard works on the other.
 */
export function keyCombination(press: KeyPress): string {
  const parts: string[] = [];
  if (press.ctrlKey || press.metaKey) parts.push('Ctrl');
  if (press.altKey) parts.push('Alt');
  if (press.shiftKey) parts.push('Shift');
  parts.push(keyName(press.key));
  return parts.join('+');
}
