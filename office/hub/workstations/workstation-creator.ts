import { placementProblem } from './placement-check';
import { nothing, render } from 'lit-html';
import type { LivePreview } from '../../core/ports/live-preview';
import type { Vec3, WorkstationRecord } from '../../core/types';
import { workstationCreatorView, type WorkerChoice } from './workstation-creator-view';
import {
  copyFormValues,
  newWorkstationSetup,
  workstationRecord,
  type WorkstationFormValues,
  type WorkstationSetup,
  type WorkstationTemplateId,
} from './workstation-setup';

/** The panel's one preview slot, which the creator's picture borrows while the dialog is open. */
export interface CreatorPreviewSlot {
  show(canvas: HTMLCanvasElement | null, key: string, build: (canvas: HTMLCanvasElement) => LivePreview | undefined): void;
}

export interface WorkstationCreatorOptions {
  /** Where the dialog is drawn (a host element over the page). */
  host: HTMLElement;
  workstations: {
    getAll(): readonly WorkstationRecord[];
    getById(id: string): WorkstationRecord | undefined;
    nextPosition(): { position: Vec3; interactionPoint: Vec3 };
  };
  workers(): readonly WorkerChoice[];
  slot(): CreatorPreviewSlot | undefined;
  /** Builds the creator's picture of a desk or table in a colour. */
  preview(canvas: HTMLCanvasElement, templateId: WorkstationTemplateId, color: string): LivePreview | undefined;
  /** The office's one way to add a workstation: registry, persistence, desk, marker and label. */
  create(record: WorkstationRecord): void;
  /** After a creation: the hub shows its Workstations tab. */
  created(record: WorkstationRecord): void;
  notify(message: string, tone: 'info' | 'success'): void;
}

/**
 * The workstation creator dialog. The setup exists only while the dialog is
 * open; every render rebuilds the dialog and a new preview in the panel's
 * preview slot, so the page never holds more than the office's context and one.
 */
export class WorkstationCreator {
  setup: WorkstationSetup | null = null;
  private renders = 0;

  constructor(private readonly options: WorkstationCreatorOptions) {}

  get isOpen(): boolean {
    return this.setup !== null;
  }

  open(): void {
    this.setup = newWorkstationSetup();
    this.render();
  }

  close(): void {
    if (!this.setup) return;
    this.setup = null;
    this.options.slot()?.show(null, '', () => undefined);
    render(nothing, this.options.host);
  }

  /** The key of the picture the current render asked for: a new one after every render. */
  get previewKey(): string {
    return `workstation-creator:${this.renders}`;
  }

  /** Shows the creator's picture in the slot: a hub render while open keeps it rather than replacing it. */
  showPreview(slot: CreatorPreviewSlot): void {
    const s = this.setup;
    if (!s) return;
    const canvas = this.options.host.querySelector<HTMLCanvasElement>('canvas[data-workstation-preview]');
    const { templateId, color } = s;
    slot.show(canvas, this.previewKey, (c) => this.options.preview(c, templateId, color));
  }

  render(): void {
    const s = this.setup;
    if (!s) return;
    this.renders++;
    render(
      workstationCreatorView(s, this.renders, this.options.workers(), {
        close: () => this.close(),
        choose: (id) => {
          s.templateId = id;
          s.step = 1;
          this.render();
        },
        back: () => {
          this.capture(false);
          s.step = Math.max(0, s.step - 1) as WorkstationSetup['step'];
          this.render();
        },
        next: () => {
          if (!this.capture(true)) return;
          s.step = Math.min(3, s.step + 1) as WorkstationSetup['step'];
          this.render();
        },
        test: () => {
          if (!this.capture(true)) return;
          // It checks what it says it checks: the id, the bounds and the floor, as the office will be.
          const problem = placementProblem(s.handle, this.options.workstations.nextPosition(), this.options.workstations.getAll());
          if (problem) {
            s.tested = false;
            this.render();
            this.options.notify(problem, 'info');
            return;
          }
          s.tested = true;
          this.render();
          this.options.notify('Workstation placement is available', 'success');
        },
        create: () => {
          if (!this.capture(true) || !s.tested) return;
          this.saveWorkstation();
        },
        input: () => void this.capture(false),
      }),
      this.options.host,
    );
    const slot = this.options.slot();
    if (slot) this.showPreview(slot);
  }

  /** Copies the form into the setup; with `validate`, only once the step's required fields pass. */
  capture(validate: boolean): boolean {
    const s = this.setup;
    const form = this.options.host.querySelector<HTMLFormElement>('form[data-workstation-form]');
    if (!s) return false;
    if (validate && form) {
      // Blanks pass `required` but are stored empty once trimmed, and a workstation with an
      // empty id does not load back (nor do those after it): emptied, the browser refuses them.
      for (const field of form.querySelectorAll<HTMLInputElement | HTMLTextAreaElement>('input[required], textarea[required]')) {
        if (!field.value.trim()) field.value = '';
      }
      if (!form.reportValidity()) return false;
    }
    const values: WorkstationFormValues = {};
    for (const key of ['name', 'handle', 'purpose', 'color', 'assignedWorkerId'] as const) {
      const field = form?.elements.namedItem(key) as HTMLInputElement | HTMLTextAreaElement | HTMLSelectElement | null;
      if (field && 'value' in field) values[key] = field.value;
    }
    copyFormValues(s, values);
    return true;
  }

  saveWorkstation(): void {
    const s = this.setup;
    if (!s) return;
    const { workstations } = this.options;
    if (workstations.getById(s.handle)) {
      this.options.notify('That workstation ID already exists', 'info');
      s.step = 1;
      s.tested = false;
      this.render();
      return;
    }
    const record = workstationRecord(s, workstations.nextPosition());
    try {
      this.options.create(record);
    } catch (error) {
      // A refusal's message is a sentence for the user; the dialog stays open with what was typed.
      this.options.notify(error instanceof Error && error.message ? error.message : 'The workstation could not be added', 'info');
      return;
    }
    this.close();
    this.options.created(record);
    this.options.notify(`${record.name} added to the office`, 'success');
  }
}
