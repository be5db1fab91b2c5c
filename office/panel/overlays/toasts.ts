import { PageRegions } from '../../app/page-regions';
import type { ToastTone } from '../../core/types';

export const TOAST_LIFETIME_MS = 4200;

/** Short messages stacked at the top of the window, newest lowest. */
export class Toaster {
  constructor(private readonly stack: HTMLElement) {
    stack.classList.add('toast-stack');
  }

  notify(message: string, tone: ToastTone = 'info'): HTMLElement {
    const toast = this.stack.ownerDocument.createElement('div');
    toast.className = `toast toast-${tone === 'success' ? 'success' : 'info'}`;
    toast.setAttribute('role', 'status');
    toast.textContent = message;
    this.stack.append(toast);
    setTimeout(() => toast.remove(), TOAST_LIFETIME_MS);
    return toast;
  }
}

/** The page's toast stack, created when the page has none. */
export function toastStack(root: HTMLElement): HTMLElement {
  const existing = root.querySelector<HTMLElement>(`#${PageRegions.toastContainer}`);
  if (existing) return existing;
  const stack = root.ownerDocument.createElement('div');
  stack.id = PageRegions.toastContainer;
  stack.setAttribute('aria-live', 'polite');
  root.append(stack);
  return stack;
}
