import type { ToastTone } from '../../core/types';
import { PanelRegions } from '../shared/panel-regions';

export const TOAST_LIFETIME_MS = 4200;

/** Short messages stacked at the top of the window, newest lowest. */
export class Toaster {
  private readonly timers = new Set<ReturnType<typeof setTimeout>>();
  private disposed = false;

  constructor(private readonly stack: HTMLElement) {
    stack.classList.add('toast-stack');
  }

  notify(message: string, tone: ToastTone = 'info'): HTMLElement | undefined {
    if (this.disposed) return undefined;
    const toast = this.stack.ownerDocument.createElement('div');
    toast.className = `toast toast-${tone === 'success' ? 'success' : 'info'}`;
    toast.setAttribute('role', 'status');
    toast.textContent = message;
    this.stack.append(toast);
    const timer = setTimeout(() => {
      this.timers.delete(timer);
      toast.remove();
    }, TOAST_LIFETIME_MS);
    this.timers.add(timer);
    return toast;
  }

  /** Removes the toasts still shown and their timers; later messages are dropped. */
  dispose(): void {
    this.disposed = true;
    for (const timer of this.timers) clearTimeout(timer);
    this.timers.clear();
    this.stack.replaceChildren();
  }
}

/** The page's toast stack, created when the page has none. */
export function toastStack(root: HTMLElement): HTMLElement {
  const existing = root.querySelector<HTMLElement>(`#${PanelRegions.toastContainer}`);
  if (existing) return existing;
  const stack = root.ownerDocument.createElement('div');
  stack.id = PanelRegions.toastContainer;
  stack.setAttribute('aria-live', 'polite');
  root.append(stack);
  return stack;
}
