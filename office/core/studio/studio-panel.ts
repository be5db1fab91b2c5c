import type { StudioMode, StudioOperations } from '../studio-operations';
import type { ModelFile } from './model-check';
import type { SnapField, SnapIncrements } from './snapping';

/** The five decor kinds of the asset library, in card order. */
export const LIBRARY_KINDS = [
  { kind: 'plant', glyph: '♣', title: 'Office Plant', category: 'Decor' },
  { kind: 'cabinet', glyph: '▥', title: 'Storage Cabinet', category: 'Furniture' },
  { kind: 'lamp', glyph: '♢', title: 'Floor Lamp', category: 'Lighting' },
  { kind: 'sofa', glyph: '▰', title: 'Lounge Sofa', category: 'Furniture' },
  { kind: 'divider', glyph: '▤', title: 'Room Divider', category: 'Structure' },
] as const;

export type LibraryKind = (typeof LIBRARY_KINDS)[number]['kind'];

/** The drag data type that carries a library kind onto the office. */
export const ASSET_DRAG_TYPE = 'application/x-quorvane-asset';

export interface StudioObjectCard {
  targetId: string;
  glyph: string;
  title: string;
  subtitle: string;
  /** A still picture of the object, once rendered. */
  thumbnail?: string;
}

export interface StudioInspector {
  title: string;
  detail: string;
  /** A desk is selected: its interaction point may be edited. */
  station: boolean;
  editingInteraction: boolean;
  /** Something is selected: Reset applies. */
  selected: boolean;
}

/** Everything the studio panel shows, rebuilt at every render from the studio's state. */
export interface StudioPanelModel {
  mode: StudioMode;
  grid: boolean;
  snap: boolean;
  vertex: boolean;
  canUndo: boolean;
  canRedo: boolean;
  increments: SnapIncrements;
  inspector: StudioInspector;
  selectedTargetId: string;
  objects: StudioObjectCard[];
  /** Library card pictures by kind, once rendered. */
  libraryThumbnails: Partial<Record<LibraryKind, string>>;
}

/** What the hub's Studio tab asks of the studio; the office's studio fills it. */
export interface StudioPanelPort extends StudioOperations {
  /** The Studio tab is on screen: start editing in the office. */
  open(): void;
  /** Another tab, the Office button or a worker's details: stop editing. */
  close(): void;
  select(targetId: string): void;
  toggle(switchName: 'grid' | 'snap' | 'vertex'): void;
  toggleInteraction(): void;
  resetSelection(): void;
  saveLayout(): void;
  setIncrement(field: SnapField, typed: string): void;
  place(kind: string): void;
  importModel(file: ModelFile): Promise<void>;
}
