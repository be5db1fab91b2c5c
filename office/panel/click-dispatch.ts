/**
 * The panel's one click listener: controls are tried in a fixed order, each by
 * walking up from the click target, so a click on a glyph inside a button acts
 * on the button and the listener survives every render.
 */
export interface ClickRoute {
  /** CSS selector of the control. */
  selector: string;
  handle(control: HTMLElement, event: MouseEvent): void;
}

export function findControl(target: EventTarget | null, root: Element, selector: string): HTMLElement | null {
  if (!(target instanceof Element)) return null;
  const control = target.closest<HTMLElement>(selector);
  return control && root.contains(control) ? control : null;
}

/** Runs the first route whose control contains the target; returns whether one did. */
export function dispatchClick(routes: readonly ClickRoute[], event: MouseEvent, root: Element): boolean {
  for (const route of routes) {
    const control = findControl(event.target, root, route.selector);
    if (control) {
      route.handle(control, event);
      return true;
    }
  }
  return false;
}

/** Selector for a control carrying data-action="{name}". */
export const action = (name: string): string => `[data-action="${name}"]`;
