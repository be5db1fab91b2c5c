import { html, type TemplateResult } from 'lit-html';
import type { StudioMode } from '../core/studio-operations';
import type { ModelFile } from '../core/studio/model-check';
import type { SnapField } from '../core/studio/snapping';
import type { DecorEntry } from '../core/studio/studio-layout';
import type { StudioPanelPort } from '../core/studio/studio-panel';
import { pictureChanged } from '../world/picture-changes';
import type { OfficeStudio, OfficeStudioOptions } from '../world/studio/office-studio';

type StudioChunk = typeof import('./studio-chunk');
export type StudioHostOptions = Omit<OfficeStudioOptions, 'models'>;

/**
 * The office studio as the hub and the shortcuts see it from the start. The
 * studio itself (gizmos, grid, glTF loader) is loaded on the first opening of
 * the Studio tab, so none of it weighs on the office's first load; until then
 * the studio is closed and its panel shows its starting state.
 */
export class StudioHost implements StudioPanelPort {
  private studio: OfficeStudio | undefined;
  private chunk: StudioChunk | undefined;
  private loading: Promise<OfficeStudio> | undefined;
  private wanted = false;

  constructor(private readonly options: StudioHostOptions) {}

  /** Loads the studio (once) and hands it over. */
  load(): Promise<OfficeStudio> {
    this.loading ??= import('./studio-chunk').then((chunk) => {
      this.chunk = chunk;
      this.studio = new chunk.OfficeStudio({ ...this.options, models: chunk.indexedDbModelStore() });
      return this.studio;
    });
    return this.loading;
  }

  /** The Studio tab's content: the studio panel once loaded, a short note until then. */
  view(): TemplateResult {
    if (this.chunk && this.studio) return this.chunk.studioTab(this.studio.model(), this);
    return html`<p class="hub-loading" data-studio-loading>Loading Office Studio…</p>`;
  }

  /** Decor saved with the layout: the studio loads to build it. A model whose bytes cannot be read stays away. */
  restoreDecor(id: string, entry: DecorEntry): void {
    void this.load()
      .then((studio) => studio.restoreDecor(id, entry))
      .catch(() => undefined);
  }

  open(): void {
    this.wanted = true;
    pictureChanged(this.options.scene);
    if (this.studio) return this.studio.open();
    void this.load().then((studio) => {
      if (this.wanted) studio.open();
      pictureChanged(this.options.scene);
      this.options.requestRender();
    });
  }

  close(): void {
    this.wanted = false;
    this.studio?.close();
    pictureChanged(this.options.scene);
  }

  isOpen(): boolean {
    return this.studio?.isOpen() ?? false;
  }

  setMode(mode: StudioMode): void {
    this.studio?.setMode(mode);
  }
  undo(): void {
    this.studio?.undo();
  }
  redo(): void {
    this.studio?.redo();
  }
  focusSelection(): void {
    this.studio?.focusSelection();
  }
  deleteSelection(): void {
    this.studio?.deleteSelection();
  }
  select(targetId: string): void {
    this.studio?.select(targetId);
  }
  toggle(name: 'grid' | 'snap' | 'vertex'): void {
    this.studio?.toggle(name);
  }
  toggleInteraction(): void {
    this.studio?.toggleInteraction();
  }
  resetSelection(): void {
    this.studio?.resetSelection();
  }
  saveLayout(): void {
    void this.studio?.saveLayout();
  }
  setIncrement(field: SnapField, typed: string): void {
    this.studio?.setIncrement(field, typed);
  }
  place(kind: string): void {
    this.studio?.place(kind);
  }
  async importModel(file: ModelFile): Promise<void> {
    await (await this.load()).importModel(file);
  }
}
