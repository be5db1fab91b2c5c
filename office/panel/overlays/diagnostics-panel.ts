import { SettingsKeys, type Settings } from '../../core/settings';
import { PanelRegions as R } from '../shared/panel-regions';
import type { PanelWorkerController } from '../collaborators';

export const DRAG_MARGIN = 8;

/** One line of the worker state list, the name padded to line the statuses up. */
export function workerStateLine(name: string, status: string, moving: boolean): string {
  return `●  ${name.padEnd(7)} ${status}${moving ? '  → moving' : ''}`;
}

export function workerStateText(workers: readonly PanelWorkerController[]): string {
  return workers
    .map((w) => workerStateLine(w.record.name, w.record.status, Boolean(w.movement?.getTarget())))
    .join('\n');
}

export function frameHealth(fps: number): { warning: boolean; critical: boolean } {
  return { warning: fps < 45, critical: fps < 28 };
}

/** Keeps a dragged panel edge inside the window with a small margin. */
export function clampToWindow(value: number, windowSize: number, panelSize: number): number {
  return Math.max(DRAG_MARGIN, Math.min(value, windowSize - panelSize - DRAG_MARGIN));
}

function storedPosition(settings: Settings): { left: number; top: number } | undefined {
  const value = settings.readJson<unknown>(SettingsKeys.debugPosition, undefined);
  if (!value || typeof value !== 'object') return undefined;
  const { left, top } = value as Record<string, unknown>;
  return Number.isFinite(left) && Number.isFinite(top) ? { left: left as number, top: top as number } : undefined;
}

// Used only when the page has no diagnostics panel of its own (tests, partial pages).
const MARKUP = `
  <header class="diagnostics-header">
    <div><h2>Diagnostics</h2><p>Live office state</p></div>
    <button type="button" class="diagnostics-collapse" id="${R.diagnosticsCollapse}" aria-label="Collapse diagnostics">−</button>
  </header>
  <div class="diagnostics-body">
    <div class="diagnostics-fps"><span>Frame rate</span><strong id="${R.diagnosticsFps}">—</strong><small>FPS</small></div>
    <section class="diagnostics-workers"><header><h3>Workers</h3><span class="live-mark">● Live</span></header>
      <pre id="${R.diagnosticsWorkers}"></pre></section>
  </div>`;

export interface DiagnosticsPanelOptions {
  root: HTMLElement;
  settings: Settings;
  /** Ends the panel's listeners. */
  signal?: AbortSignal;
  win?: Window;
}

/**
 * The floating diagnostics window: collapsible, draggable by its header,
 * remembering both; refreshed in place without rebuilding anything.
 */
export class DiagnosticsPanel {
  readonly element: HTMLElement;
  private collapsed: boolean;
  private readonly fps: HTMLElement;
  private readonly health: HTMLElement;
  private readonly workers: HTMLElement;
  private readonly body: HTMLElement;
  private readonly collapseButton: HTMLElement;
  private readonly win: Window;
  private readonly settings: Settings;
  private readonly signal: AbortSignal | undefined;

  constructor({ root, settings, signal, win = root.ownerDocument.defaultView! }: DiagnosticsPanelOptions) {
    this.win = win;
    this.settings = settings;
    this.signal = signal;
    this.element = root.querySelector<HTMLElement>(`#${R.diagnosticsPanel}`) ?? this.create(root);
    const byId = (id: string) => this.element.querySelector<HTMLElement>(`#${id}`)!;
    this.fps = byId(R.diagnosticsFps);
    this.workers = byId(R.diagnosticsWorkers);
    this.collapseButton = byId(R.diagnosticsCollapse);
    this.body = this.element.querySelector<HTMLElement>('.diagnostics-body')!;
    this.health = this.element.querySelector<HTMLElement>('.diagnostics-health') ?? this.addHealthMark();
    this.collapsed = settings.readText(SettingsKeys.debugCollapsed) === 'true';
    this.applyCollapsed();
    const position = storedPosition(settings);
    if (position) this.place(position.left, position.top);
    this.collapseButton.addEventListener('click', (e) => {
      e.stopPropagation();
      this.collapsed = !this.collapsed;
      this.applyCollapsed();
      this.settings.writeText(SettingsKeys.debugCollapsed, String(this.collapsed));
    }, { signal });
    this.installDrag(this.element.querySelector<HTMLElement>('.diagnostics-header') ?? this.element);
  }

  private create(root: HTMLElement): HTMLElement {
    const panel = root.ownerDocument.createElement('aside');
    panel.id = R.diagnosticsPanel;
    panel.className = 'diagnostics-panel';
    panel.hidden = true;
    panel.innerHTML = MARKUP;
    root.append(panel);
    return panel;
  }

  /** The circular health indicator beside the frame rate. */
  private addHealthMark(): HTMLElement {
    const mark = this.element.ownerDocument.createElement('span');
    mark.className = 'diagnostics-health';
    mark.setAttribute('aria-hidden', 'true');
    this.fps.parentElement!.append(mark);
    return mark;
  }

  get isCollapsed(): boolean {
    return this.collapsed;
  }

  setVisible(visible: boolean): void {
    this.element.hidden = !visible;
  }

  /** Writes the three live texts and the health mark. */
  refresh(fps: number, workers: readonly PanelWorkerController[]): void {
    const rounded = Math.round(fps);
    this.fps.textContent = String(rounded);
    const { warning, critical } = frameHealth(fps);
    this.health.classList.toggle('warning', warning);
    this.health.classList.toggle('critical', critical);
    this.workers.textContent = workerStateText(workers);
  }

  private applyCollapsed(): void {
    this.body.hidden = this.collapsed;
    this.element.classList.toggle('collapsed', this.collapsed);
    this.collapseButton.textContent = this.collapsed ? '+' : '−';
    this.collapseButton.setAttribute('aria-expanded', String(!this.collapsed));
  }

  private place(left: number, top: number): void {
    Object.assign(this.element.style, { left: `${left}px`, top: `${top}px`, right: 'auto', bottom: 'auto' });
  }

  private installDrag(header: HTMLElement): void {
    let offset: { x: number; y: number } | null = null;
    header.addEventListener('pointerdown', (e) => {
      if ((e.target as Element).closest('button')) return;
      const rect = this.element.getBoundingClientRect();
      offset = { x: e.clientX - rect.left, y: e.clientY - rect.top };
      header.setPointerCapture?.(e.pointerId);
      this.element.classList.add('dragging');
    }, this.listening());
    header.addEventListener('pointermove', (e) => {
      if (!offset) return;
      const rect = this.element.getBoundingClientRect();
      this.place(
        clampToWindow(e.clientX - offset.x, this.win.innerWidth, rect.width),
        clampToWindow(e.clientY - offset.y, this.win.innerHeight, rect.height),
      );
    }, this.listening());
    const end = (e: PointerEvent) => {
      if (!offset) return;
      offset = null;
      header.releasePointerCapture?.(e.pointerId);
      this.element.classList.remove('dragging');
      this.settings.writeJson(SettingsKeys.debugPosition, {
        left: Math.round(parseFloat(this.element.style.left) || 0),
        top: Math.round(parseFloat(this.element.style.top) || 0),
      });
    };
    header.addEventListener('pointerup', end, this.listening());
    header.addEventListener('pointercancel', end, this.listening());
  }

  private listening(): AddEventListenerOptions {
    return { signal: this.signal };
  }
}
