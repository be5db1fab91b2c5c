import { PanelRegions as R } from '../shared/panel-regions';
import {
  collectPlaceholders,
  fieldLabel,
  fillTemplate,
  isMultilinePlaceholder,
  placeholderExample,
} from './brief-templates';

export interface TemplateDialogOptions {
  root: HTMLElement;
  /** The composer's Brief field at the moment of asking. */
  briefField: () => HTMLTextAreaElement | null;
  /** Ends the dialog's listeners. */
  signal?: AbortSignal;
}

/**
 * The quick-template dialog of the page skeleton: one field per placeholder of
 * a preset brief; applying it writes the filled brief into the composer.
 */
export class TemplateDialog {
  private pendingBrief: string | null = null;
  private readonly dialog: HTMLElement | null;
  private readonly form: HTMLFormElement | null;
  private readonly heading: HTMLElement | null;
  private readonly briefField: () => HTMLTextAreaElement | null;

  constructor({ root, briefField, signal }: TemplateDialogOptions) {
    this.briefField = briefField;
    this.dialog = root.querySelector<HTMLElement>(`#${R.templateDialog}`);
    this.form = root.querySelector<HTMLFormElement>(`#${R.templateForm}`);
    this.heading = this.dialog?.querySelector<HTMLElement>('h2') ?? null;
    root.querySelector(`#${R.templateClose}`)?.addEventListener('click', () => this.close(), { signal });
    root.querySelector(`#${R.templateBackdrop}`)?.addEventListener('click', () => this.close(), { signal });
    this.form?.addEventListener('submit', (e) => this.apply(e), { signal });
  }

  get isOpen(): boolean {
    return Boolean(this.dialog && !this.dialog.hidden);
  }

  get pending(): string | null {
    return this.pendingBrief;
  }

  open(brief: string, title: string): void {
    const labels = collectPlaceholders(brief);
    if (!labels.length) {
      const field = this.briefField();
      if (field) field.value = brief;
      return;
    }
    if (!this.dialog || !this.form) return;
    this.pendingBrief = brief;
    if (this.heading) this.heading.textContent = title;
    const doc = this.form.ownerDocument;
    this.form.replaceChildren();
    for (const label of labels) {
      const wrap = doc.createElement('label');
      wrap.className = 'template-field';
      const caption = doc.createElement('span');
      caption.textContent = fieldLabel(label);
      const input = doc.createElement(isMultilinePlaceholder(label) ? 'textarea' : 'input');
      input.name = label;
      input.required = true;
      input.placeholder = placeholderExample(label);
      wrap.append(caption, input);
      this.form.append(wrap);
    }
    const actions = doc.createElement('div');
    actions.className = 'template-actions';
    const cancel = doc.createElement('button');
    cancel.type = 'button';
    cancel.textContent = 'Cancel';
    cancel.addEventListener('click', () => this.close());
    const submit = doc.createElement('button');
    submit.type = 'submit';
    submit.className = 'primary';
    submit.textContent = 'Use template';
    actions.append(cancel, submit);
    this.form.append(actions);
    this.dialog.hidden = false;
    this.form.querySelector<HTMLElement>('input, textarea')?.focus();
  }

  private apply(event: Event): void {
    event.preventDefault();
    if (this.pendingBrief === null || !this.form) return;
    const values: Record<string, string> = {};
    for (const field of this.form.querySelectorAll<HTMLInputElement | HTMLTextAreaElement>('input, textarea')) {
      values[field.name] = field.value;
    }
    const filled = fillTemplate(this.pendingBrief, values);
    const brief = this.briefField();
    if (brief) {
      brief.value = filled;
      brief.focus();
      brief.setSelectionRange(filled.length, filled.length);
    }
    this.close();
  }

  close(): void {
    if (!this.isOpen) return;
    this.dialog!.hidden = true;
    this.pendingBrief = null;
  }
}
