import type { OnDebug, PanelEngine, PanelWorkerRegistry } from '../collaborators';
import type { PanelState } from '../panel-state';
import type { DiagnosticsPanel } from './diagnostics-panel';
import type { HoverBadge } from './hover-badge';

export const DEBUG_REFRESH_MS = 300;

export interface DiagnosticsModeOptions {
  state: PanelState;
  /** The panel region holding the Debug view's render health tile. */
  panel: HTMLElement;
  window: DiagnosticsPanel;
  badge: HoverBadge;
  engine: PanelEngine;
  workers: PanelWorkerRegistry;
  onDebug: OnDebug;
}

/**
 * Diagnostics on or off: the floating window, the world's debug overlays
 * (through onDebug) and, only while on, the refresh of the live figures.
 */
export class DiagnosticsMode {
  private timer: ReturnType<typeof setInterval> | undefined;
  private stopped = false;

  constructor(private readonly o: DiagnosticsModeOptions) {}

  set(enabled: boolean): void {
    this.o.state.diagnosticsEnabled = enabled;
    this.o.window.setVisible(enabled);
    if (enabled) this.o.badge.hide();
    if (enabled && this.timer === undefined && !this.stopped) {
      this.timer = setInterval(() => this.refresh(), DEBUG_REFRESH_MS);
    } else if (!enabled) {
      this.stopRefresh();
    }
    this.o.onDebug(enabled);
  }

  /** Every 300 ms while diagnostics are on: three texts and one mark, nothing rebuilt. */
  refresh(): void {
    if (!this.o.state.diagnosticsEnabled) return;
    this.o.window.refresh(this.o.engine.getFps(), this.o.workers.getAll());
    this.refreshRenderHealth();
  }

  /** The Debug view's frame rate tile, also written after every panel render. */
  refreshRenderHealth(): void {
    const tile = this.o.panel.querySelector<HTMLElement>('[data-render-health]');
    if (tile) tile.textContent = `${Math.round(this.o.engine.getFps())} FPS`;
  }

  /** Ends the refresh for good. */
  dispose(): void {
    this.stopped = true;
    this.stopRefresh();
  }

  private stopRefresh(): void {
    clearInterval(this.timer);
    this.timer = undefined;
  }
}
