import type { ArcRotateCamera } from '@babylonjs/core/Cameras/arcRotateCamera';
import { GizmoManager } from '@babylonjs/core/Gizmos/gizmoManager';
import { Vector3 } from '@babylonjs/core/Maths/math.vector';
import type { AbstractMesh } from '@babylonjs/core/Meshes/abstractMesh';
import type { Mesh } from '@babylonjs/core/Meshes/mesh';
import type { TransformNode } from '@babylonjs/core/Meshes/transformNode';
import { PointerEventTypes } from '@babylonjs/core/Events/pointerEvents';
import { UtilityLayerRenderer } from '@babylonjs/core/Rendering/utilityLayerRenderer';
import type { AbstractEngine } from '@babylonjs/core/Engines/abstractEngine';
import type { Settings } from '../../core/settings';
import type { StudioMode } from '../../core/studio-operations';
import { CommandHistory } from '../../core/studio/command-history';
import { readModelFile, type ModelFile } from '../../core/studio/model-check';
import type { ModelStore } from '../../core/studio/model-store';
import { boxCorners, focusRadius, gizmoSteps, nearestVertexPair, readSnapIncrements, storeSnapIncrement, type SnapField, type SnapIncrements } from '../../core/studio/snapping';
import { DeleteEdit, TransformEdit, transformEditKind } from '../../core/studio/studio-commands';
import type { DecorEntry } from '../../core/studio/studio-layout';
import { ASSET_DRAG_TYPE, LIBRARY_KINDS, type LibraryKind, type StudioInspector, type StudioObjectCard, type StudioPanelModel, type StudioPanelPort } from '../../core/studio/studio-panel';
import { belongsToWorkstation, parseTargetId, SURFACE_NAMES, surfaceTitle, targetId } from '../../core/studio/studio-target';
import { copyTransform, RESET_TRANSFORM, type Transform, type Triple } from '../../core/studio/transform';
import { roleLaneLabel } from '../../core/roster/roles';
import { nodePort, readNode, writeNode } from './node-transform';
import { ASSET_PREFIX, StudioAssets, type PlacedAsset } from './studio-assets';
import { createStudioGrid } from './studio-grid';
import { markerOf, type StudioSceneOptions } from './studio-scene';
import { hierarchyBounds, PivotHandle } from './pivot-handle';
import { meshesOf, StudioOutline } from './studio-selection-look';
import { ensureStationGroup, STATION_GROUP_PREFIX, stationBuiltPosition } from './station-groups';
import { shotFor } from './thumbnail-shots';
import { StudioSaving } from './studio-saving';
import { ThumbnailRenderer } from './thumbnail-renderer';

export interface OfficeStudioOptions extends StudioSceneOptions {
  engine: AbstractEngine;
  camera: ArcRotateCamera;
  canvas: HTMLCanvasElement;
  settings: Settings;
  models: ModelStore;
  notify(message: string, tone: 'info' | 'success'): void;
  /** The panel draws the studio again from its model. */
  requestRender(): void;
  /** Markers and labels return to the debug view's visibility when the studio closes. */
  debugView: { enabled(): boolean; apply(enabled: boolean): void };
  setTimer?: (cb: () => void, ms: number) => unknown;
  clearTimer?: (handle: unknown) => void;
}

interface Selection {
  targetId: string;
  node: TransformNode;
  editingInteraction: boolean;
}

const NO_SELECTION: StudioInspector = {
  title: 'No object selected',
  detail: 'Select mode remains available for picking in the 3D office.',
  station: false,
  editingInteraction: false,
  selected: false,
};
const FIRST_INSPECTOR: StudioInspector = { ...NO_SELECTION, title: 'Choose an object', detail: 'Gizmos will appear in the main 3D office.' };
/** The glTF loader, in a chunk of its own that loads with the first model the office reads. */
async function loadModel(...args: Parameters<typeof import('./gltf-loading').loadModelContainer>) {
  return (await import('./gltf-loading')).loadModelContainer(...args);
}

const DETAILS: Record<string, string> = {
  worker: 'Agent visual root selected',
  asset: 'Imported or library asset selected',
  surface: 'Office structure mesh selected',
  station: 'Workstation visual group selected',
};

/**
 * The office studio: edits the main office with gizmos drawn in a utility
 * layer, a grid, snapping and vertex snapping; records each edit as one
 * command for undo and redo; places library decor and imported models; saves
 * the layout; and makes the object list's still pictures with the office's
 * own engine. It is loaded on the first opening of the Studio tab.
 */
export class OfficeStudio implements StudioPanelPort {
  private readonly o: OfficeStudioOptions;
  private readonly history = new CommandHistory();
  private readonly assets: StudioAssets;
  /** Card pictures by target, with the key of what each shows (see `pictureKey`). */
  private readonly thumbnails = new Map<string, { key: string; url: string }>();
  private readonly libraryThumbnails: Partial<Record<LibraryKind, string>> = {};
  private readonly renderer: ThumbnailRenderer;
  private readonly saving: StudioSaving;
  /** Saved models being built again at start: asset id to the key of their bytes. */
  private readonly restoring = new Map<string, string>();
  private mode: StudioMode = 'move';
  private grid = true;
  private snap = true;
  private vertex = false;
  private increments: SnapIncrements;
  private opened = false;
  private selection: Selection | undefined;
  private inspector: StudioInspector = FIRST_INSPECTOR;
  private gizmos: GizmoManager | undefined;
  private handle: PivotHandle | undefined;
  private outline: StudioOutline | undefined;
  private gridMesh: Mesh | undefined;
  private dragStart: { port: ReturnType<typeof nodePort>; before: Transform; targetId: string; interaction: boolean } | undefined;
  private thumbnailTimer: unknown;
  private thumbnailsBuilding = false;
  private readonly hooked = new WeakSet<object>();
  /** Where each room piece stood when first selected: its reset puts it back there, not at the origin. */
  private readonly builtSurfaces = new Map<string, Transform>();

  constructor(options: OfficeStudioOptions) {
    this.o = options;
    this.assets = new StudioAssets({ scene: options.scene });
    this.increments = readSnapIncrements(options.settings);
    this.renderer = new ThumbnailRenderer({ engine: options.engine, document: options.canvas.ownerDocument });
    this.saving = new StudioSaving({ ...options, assets: this.assets, restoring: () => this.restoring });
    options.scene.onPointerObservable.add((info) => {
      if (this.opened && info.type === PointerEventTypes.POINTERTAP && info.event.button === 0) this.selectFromScene();
    });
    this.bindDrop(options.canvas);
  }

  // ---- the panel's model ----------------------------------------------------

  isOpen(): boolean {
    return this.opened;
  }

  model(): StudioPanelModel {
    return {
      mode: this.mode,
      grid: this.grid,
      snap: this.snap,
      vertex: this.vertex,
      canUndo: this.history.canUndo,
      canRedo: this.history.canRedo,
      increments: { ...this.increments },
      inspector: this.inspector,
      selectedTargetId: this.selection?.targetId ?? '',
      objects: this.objectCards(),
      libraryThumbnails: { ...this.libraryThumbnails },
    };
  }

  private objectCards(): StudioObjectCard[] {
    const cards: StudioObjectCard[] = [];
    for (const w of this.o.workers.getAll()) {
      cards.push({ targetId: targetId('worker', w.id), glyph: '♟', title: w.record.name, subtitle: `Agent · @${w.id}` });
    }
    for (const s of this.o.workstations.getAll()) {
      cards.push({ targetId: targetId('station', s.id), glyph: '▱', title: s.name, subtitle: `Workstation · ${s.type}` });
    }
    cards.push(
      { targetId: 'surface:floor', glyph: '▧', title: 'Office Floor', subtitle: 'Ground plane' },
      { targetId: 'surface:back-wall', glyph: '▧', title: 'Back Wall', subtitle: 'Room structure' },
      { targetId: 'surface:side-wall', glyph: '▧', title: 'Side Wall', subtitle: 'Room structure' },
    );
    for (const a of this.assets.placed.values()) {
      cards.push({ targetId: targetId('asset', a.id), glyph: '◆', title: a.title, subtitle: 'Scene asset · editable' });
    }
    return cards.map((c) => {
      const thumbnail = this.thumbnails.get(c.targetId)?.url;
      return thumbnail ? { ...c, thumbnail } : c;
    });
  }

  /**
   * What a card's picture shows: it is made again when that changes (a worker's name or face, a
   * desk's name). Asked by the picture pass only, so a render reads no face image.
   */
  private pictureKey(card: StudioObjectCard): string {
    const { kind, key } = parseTargetId(card.targetId)!;
    const avatar = kind === 'worker' ? (this.o.workers.getAvatar(key) ?? '') : '';
    return `${card.targetId}\n${card.title}\n${avatar.length}:${avatar.slice(-32)}`;
  }

  // ---- opening and closing ----------------------------------------------------

  open(): void {
    if (this.opened) return;
    this.opened = true;
    const { scene } = this.o;
    this.gridMesh ??= createStudioGrid(scene);
    this.gridMesh.setEnabled(this.grid);
    if (!this.gizmos) {
      const layer = new UtilityLayerRenderer(scene);
      const depthLayer = new UtilityLayerRenderer(scene);
      depthLayer.utilityLayerScene.autoClearDepthAndStencil = false;
      // Each layer draws its scene after every office frame, empty or not. This one would hold only
      // the bounding box gizmo, which the studio never shows; the other draws while a gizmo is attached.
      depthLayer.shouldRender = false;
      layer.shouldRender = false;
      this.gizmos = new GizmoManager(scene, 1, layer, depthLayer);
      this.gizmos.usePointerToAttachGizmos = false;
      this.gizmos.clearGizmoOnEmptyPointerEvent = false;
      this.handle = new PivotHandle(scene);
    }
    this.outline ??= new StudioOutline(scene);
    this.inspector = FIRST_INSPECTOR;
    this.setMode(this.mode);
    this.thumbnailTimer = (this.o.setTimer ?? setTimeout)(() => this.thumbnailTick(), 0);
  }

  close(): void {
    if (!this.opened) return;
    this.opened = false;
    (this.o.clearTimer ?? clearTimeout)(this.thumbnailTimer as number);
    this.gridMesh?.setEnabled(false);
    this.clearSelection();
    if (this.gizmos) {
      this.gizmos.positionGizmoEnabled = false;
      this.gizmos.rotationGizmoEnabled = false;
      this.gizmos.scaleGizmoEnabled = false;
    }
    this.o.debugView.apply(this.o.debugView.enabled());
  }

  // ---- tools ------------------------------------------------------------------

  setMode(mode: StudioMode): void {
    if (!this.opened) return;
    this.mode = mode;
    const gizmos = this.gizmos!;
    gizmos.positionGizmoEnabled = mode === 'move';
    gizmos.rotationGizmoEnabled = mode === 'rotate';
    gizmos.scaleGizmoEnabled = mode === 'scale';
    for (const gizmo of [gizmos.gizmos.positionGizmo, gizmos.gizmos.rotationGizmo, gizmos.gizmos.scaleGizmo]) {
      if (!gizmo || this.hooked.has(gizmo)) continue;
      this.hooked.add(gizmo);
      gizmo.onDragStartObservable.add(() => this.dragStarted());
      gizmo.onDragObservable.add(() => this.handle?.dragged());
      gizmo.onDragEndObservable.add(() => this.dragEnded());
    }
    // The gizmos hold the handle, which stays on the selection or on the interaction point being edited.
    if (this.handle?.attached) gizmos.attachToNode(this.handle.node);
    this.applySnapping();
    this.o.requestRender();
  }

  private applySnapping(): void {
    const steps = gizmoSteps(this.increments, this.snap);
    const g = this.gizmos?.gizmos;
    if (g?.positionGizmo) g.positionGizmo.snapDistance = steps.position;
    if (g?.rotationGizmo) g.rotationGizmo.snapDistance = steps.rotation;
    if (g?.scaleGizmo) g.scaleGizmo.snapDistance = steps.scale;
  }

  setIncrement(field: SnapField, typed: string): void {
    const stored = storeSnapIncrement(this.o.settings, field, typed);
    if (stored === undefined) return;
    this.increments[field] = stored;
    this.applySnapping();
    this.o.notify('Studio snap increments updated', 'success');
    this.o.requestRender();
  }

  toggle(name: 'grid' | 'snap' | 'vertex'): void {
    this[name] = !this[name];
    if (name === 'grid') this.gridMesh?.setEnabled(this.opened && this.grid);
    if (name === 'snap') this.applySnapping();
    this.o.requestRender();
  }

  // ---- selection --------------------------------------------------------------

  select(id: string): void {
    const node = this.resolve(id);
    if (this.selection?.editingInteraction) this.hideMarker(this.selection.targetId);
    if (!node) return;
    this.selection = { targetId: id, node, editingInteraction: false };
    this.attach(node);
    const target = parseTargetId(id)!;
    if (target.kind === 'surface' && !this.builtSurfaces.has(target.key)) this.builtSurfaces.set(target.key, readNode(node));
    this.inspector = {
      title: this.titleOf(id),
      detail: DETAILS[target.kind],
      station: target.kind === 'station' && markerOf(this.o.scene, target.key) !== null,
      editingInteraction: false,
      selected: true,
    };
    this.o.requestRender();
  }

  /** Gizmos on the centre of the node's bounds, and its outline. */
  private attach(node: TransformNode): void {
    this.handle?.attach(node);
    this.gizmos?.attachToNode(this.handle?.node ?? null);
    if (this.gizmos) this.gizmos.utilityLayer.shouldRender = true;
    this.outline?.show(node);
  }

  private resolve(id: string): TransformNode | undefined {
    const target = parseTargetId(id);
    if (!target) return undefined;
    const { scene } = this.o;
    if (target.kind === 'worker') return this.o.workers.getById(target.key)?.figure.root;
    if (target.kind === 'asset') return this.assets.placed.get(target.key)?.node;
    if (target.kind === 'surface') return scene.getMeshByName(target.key) ?? undefined;
    return this.o.workstations.getById(target.key) ? ensureStationGroup(scene, target.key) : undefined;
  }

  private titleOf(id: string): string {
    const { kind, key } = parseTargetId(id)!;
    if (kind === 'worker') return this.o.workers.getAll().find((w) => w.id === key)?.record.name ?? key;
    if (kind === 'station') return this.o.workstations.getById(key)?.name ?? key;
    if (kind === 'surface') return surfaceTitle(key);
    return key;
  }

  clearSelection(detail?: string): void {
    if (this.selection?.editingInteraction) this.hideMarker(this.selection.targetId);
    this.gizmos?.attachToNode(null);
    this.handle?.attach(null);
    if (this.gizmos) this.gizmos.utilityLayer.shouldRender = false;
    this.outline?.clear();
    this.selection = undefined;
    this.inspector = detail ? { ...NO_SELECTION, detail } : NO_SELECTION;
    this.o.requestRender();
  }

  private hideMarker(stationTarget: string): void {
    const marker = markerOf(this.o.scene, parseTargetId(stationTarget)?.key ?? '');
    if (marker && !this.o.debugView.enabled()) marker.setEnabled(false);
  }

  /** A click in the office: a surface, a worker, a desk or a placed object; empty space clears. */
  private selectFromScene(): void {
    const { scene } = this.o;
    const hit = scene.pick(scene.pointerX, scene.pointerY, (m) => m.isPickable && m.isEnabled() && m.isVisible);
    const mesh = hit?.hit ? hit.pickedMesh : null;
    if (!mesh) return this.clearSelection();
    const id = this.targetOfMesh(mesh);
    if (id) this.select(id);
  }

  private targetOfMesh(mesh: AbstractMesh): string | undefined {
    if ((SURFACE_NAMES as readonly string[]).includes(mesh.name)) return targetId('surface', mesh.name);
    let top: TransformNode = mesh;
    while (top.parent) top = top.parent as TransformNode;
    const worker = this.o.workers.getAll().find((w) => w.figure.root === top);
    if (worker) return targetId('worker', worker.id);
    if (top.name.startsWith(STATION_GROUP_PREFIX)) return targetId('station', top.name.slice(STATION_GROUP_PREFIX.length));
    if (top.name.startsWith(ASSET_PREFIX)) return targetId('asset', top.name.slice(ASSET_PREFIX.length));
    const station = this.o.workstations.getAll().find((s) => belongsToWorkstation(mesh.name, s.id));
    return station ? targetId('station', station.id) : undefined;
  }

  toggleInteraction(): void {
    const s = this.selection;
    const key = s && parseTargetId(s.targetId)?.kind === 'station' ? parseTargetId(s.targetId)!.key : undefined;
    const marker = key ? markerOf(this.o.scene, key) : null;
    if (!s || !key || !marker) return;
    s.editingInteraction = !s.editingInteraction;
    marker.setEnabled(s.editingInteraction || this.o.debugView.enabled());
    marker.unfreezeWorldMatrix();
    this.attach(s.editingInteraction ? marker : ensureStationGroup(this.o.scene, key)!);
    this.inspector = {
      ...this.inspector,
      editingInteraction: s.editingInteraction,
      detail: s.editingInteraction ? 'Editing navigation interaction point' : DETAILS.station,
    };
    this.setMode('move');
  }

  // ---- edits and history ----------------------------------------------------------

  /** The node the gizmo moves now: the selection, or its desk's interaction point. */
  private editedNode(): { node: TransformNode; interaction: boolean } | undefined {
    const s = this.selection;
    if (!s) return undefined;
    if (s.editingInteraction) {
      const marker = markerOf(this.o.scene, parseTargetId(s.targetId)!.key);
      if (marker) return { node: marker, interaction: true };
    }
    return { node: s.node, interaction: false };
  }

  private dragStarted(): void {
    const edited = this.editedNode();
    if (!edited || !this.selection) return;
    edited.node.unfreezeWorldMatrix();
    for (const mesh of edited.node.getChildMeshes(false)) mesh.unfreezeWorldMatrix();
    const port = nodePort(edited.node);
    this.dragStart = { port, before: port.read(), targetId: this.selection.targetId, interaction: edited.interaction };
    this.handle?.dragStarted();
  }

  private dragEnded(): void {
    const start = this.dragStart;
    this.dragStart = undefined;
    this.handle?.dragEnded();
    if (!start) return;
    if (this.vertex && this.mode === 'move') this.vertexSnap();
    this.handle?.follow();
    this.recordChange(start, start.port.read());
  }

  private recordChange(start: NonNullable<OfficeStudio['dragStart']>, after: Transform): void {
    // Surfaces are part of the room: their edits are neither undone nor saved.
    if (parseTargetId(start.targetId)?.kind === 'surface') return;
    const kind = start.interaction ? (transformEditKind(start.before, after) && 'interaction') : transformEditKind(start.before, after);
    if (!kind) return;
    this.history.record(new TransformEdit({ kind, targetId: start.targetId, node: start.port, before: start.before, after }));
    this.o.requestRender();
  }

  undo(): void {
    if (!this.history.undo()) return;
    this.refreshSelection();
    this.o.notify('Studio change undone', 'info');
  }

  redo(): void {
    if (!this.history.redo()) return;
    this.refreshSelection();
    this.o.notify('Studio change restored', 'info');
  }

  /** After an undo or redo the selection may be gone (a deletion) or have moved: the gizmo follows. */
  private refreshSelection(): void {
    const s = this.selection;
    if (s && parseTargetId(s.targetId)?.kind === 'asset' && !this.assets.placed.has(parseTargetId(s.targetId)!.key)) {
      this.clearSelection();
    } else if (s) {
      this.outline?.show(this.editedNode()!.node);
    }
    this.o.requestRender();
  }

  /** Puts the selection back where it began (the desk, not its interaction point, while that is edited). */
  resetSelection(): void {
    const s = this.selection;
    if (!s) return;
    const port = nodePort(s.node);
    const before = port.read();
    const { kind, key } = parseTargetId(s.targetId)!;
    const built = kind === 'surface' ? this.builtSurfaces.get(key) : undefined;
    const reset: Transform = copyTransform(built ?? RESET_TRANSFORM);
    if (kind === 'worker') {
      const start = this.o.workers.getDefinition(key)?.startPosition;
      if (start) reset.position = [start.x, start.y, start.z];
    } else if (kind === 'station') {
      const at = stationBuiltPosition(s.node);
      reset.position = [at.x, at.y, at.z];
    }
    port.write(reset);
    this.recordChange({ port, before, targetId: s.targetId, interaction: false }, port.read());
    this.outline?.show(this.editedNode()!.node);
    this.o.notify('Selected object transform reset', 'info');
  }

  deleteSelection(): void {
    const s = this.selection;
    if (!s) return this.o.notify('Select an asset before pressing Delete', 'info');
    const target = parseTargetId(s.targetId)!;
    const asset = target.kind === 'asset' ? this.assets.placed.get(target.key) : undefined;
    if (!asset) return this.o.notify('Agents, workstations, floors, and walls are protected office objects', 'info');
    const command = new DeleteEdit({ targetId: s.targetId, asset: this.assets.removable(asset, () => this.o.requestRender()) });
    this.clearSelection('The asset was removed from the office.');
    command.apply();
    this.history.record(command);
    this.o.notify('Selected Studio asset deleted', 'success');
  }

  focusSelection(): void {
    const edited = this.editedNode();
    if (!edited) return this.o.notify('Select an object before using Ctrl+F', 'info');
    const { min, max } = this.worldBox(edited.node);
    const { camera } = this.o;
    camera.setTarget(Vector3.Center(min, max));
    camera.radius = focusRadius(Vector3.Distance(min, max), camera.lowerRadiusLimit, camera.upperRadiusLimit);
    this.o.notify('Camera focused on selected object', 'success');
  }

  private worldBox(node: TransformNode): { min: Vector3; max: Vector3 } {
    return hierarchyBounds(node) ?? { min: node.getAbsolutePosition(), max: node.getAbsolutePosition() };
  }

  // ---- vertex snap ----------------------------------------------------------

  private vertexSnap(): void {
    const edited = this.editedNode();
    if (!edited) return;
    const own = new Set(meshesOf(edited.node));
    const corners = (m: AbstractMesh): Triple[] => {
      m.computeWorldMatrix(true);
      const box = m.getBoundingInfo().boundingBox;
      return boxCorners(box.minimumWorld.asArray() as Triple, box.maximumWorld.asArray() as Triple);
    };
    const sources = [...own].flatMap(corners);
    const targets = this.o.scene.meshes
      .filter((m) => m.isEnabled() && m.isVisible && m.isPickable && !own.has(m) && !m.name.startsWith('debug-') && m !== this.gridMesh)
      .flatMap(corners);
    const pair = nearestVertexPair(sources, targets);
    if (!pair) return;
    edited.node.position.addInPlace(Vector3.FromArray(pair.offset));
    edited.node.computeWorldMatrix(true);
    this.o.notify('Vertex snapped', 'success');
  }

  // ---- layout ----------------------------------------------------------------------

  saveLayout(): Promise<void> {
    return this.saving.save().finally(() => this.o.requestRender());
  }

  // ---- library and import ----------------------------------------------------------

  place(kind: string, point = Vector3.Zero()): void {
    const asset = this.assets.placeLibrary(kind, point);
    this.select(targetId('asset', asset.id));
  }

  async importModel(file: ModelFile): Promise<void> {
    try {
      const checked = await readModelFile(file);
      if (!checked.ok) return this.o.notify(checked.message, 'info');
      const container = await loadModel(this.o.scene, checked.bytes, checked.format);
      const asset = this.assets.placeModel(container, { name: file.name, bytes: checked.bytes, format: checked.format });
      // An import that ends after the studio closed leaves the model unselected: gizmos and outline belong to the open studio.
      if (this.opened) this.select(targetId('asset', asset.id));
      this.o.notify(`${file.name} imported with materials and textures`, 'success');
    } catch (error) {
      this.o.notify(error instanceof Error && error.message ? error.message : 'Unable to import model', 'info');
    }
  }

  /** A decor object saved with the layout: a library kind at once, an imported model from its stored bytes. */
  async restoreDecor(id: string, entry: DecorEntry): Promise<PlacedAsset | undefined> {
    if (this.assets.placed.has(id)) return undefined;
    if (entry.kind !== 'import') {
      const placed = this.assets.placeLibrary(entry.kind, Vector3.Zero(), id);
      writeNode(placed.node, entry);
      this.o.requestRender();
      return placed;
    }
    const key = entry.modelKey;
    if (!key) return undefined;
    this.restoring.set(id, key);
    try {
      const stored = await this.o.models.get(key);
      if (!stored) return undefined;
      const container = await loadModel(this.o.scene, stored.bytes, stored.format);
      const asset = this.assets.placeModel(container, { name: entry.title, format: stored.format, modelKey: key }, id);
      asset.title = entry.title;
      writeNode(asset.node, entry);
      this.o.requestRender();
      return asset;
    } finally {
      this.restoring.delete(id);
    }
  }

  private bindDrop(canvas: HTMLCanvasElement): void {
    canvas.addEventListener('dragover', (event) => {
      if (!this.opened || !event.dataTransfer?.types.includes(ASSET_DRAG_TYPE)) return;
      event.preventDefault();
      canvas.classList.add('studio-drop-target');
    });
    canvas.addEventListener('dragleave', () => canvas.classList.remove('studio-drop-target'));
    canvas.addEventListener('drop', (event) => {
      canvas.classList.remove('studio-drop-target');
      const kind = event.dataTransfer?.getData(ASSET_DRAG_TYPE);
      if (!this.opened || !kind) return;
      event.preventDefault();
      // Picking takes page pixels on the canvas, as pointer events give them, whatever resolution the office draws at.
      const rect = canvas.getBoundingClientRect();
      const { scene } = this.o;
      const hit = scene.pick(event.clientX - rect.left, event.clientY - rect.top, (m) => m.name === 'floor');
      this.place(kind, hit?.hit && hit.pickedPoint ? hit.pickedPoint : Vector3.Zero());
    });
  }

  // ---- thumbnails --------------------------------------------------------------

  private thumbnailTick(): void {
    if (!this.opened) return;
    void this.makeThumbnails().finally(() => {
      if (this.opened) this.thumbnailTimer = (this.o.setTimer ?? setTimeout)(() => this.thumbnailTick(), 500);
    });
  }

  /** One still picture after another, with the office's engine; a failure ends the pass and the next one tries again. */
  private async makeThumbnails(): Promise<void> {
    if (this.thumbnailsBuilding) return;
    this.thumbnailsBuilding = true;
    try {
      for (const { kind } of LIBRARY_KINDS) {
        if (this.libraryThumbnails[kind] || !this.opened) continue;
        this.libraryThumbnails[kind] = await this.renderer.render(shotFor.library(kind));
        this.o.requestRender();
      }
      for (const card of this.objectCards()) {
        const key = this.pictureKey(card);
        if (this.thumbnails.get(card.targetId)?.key === key || !this.opened) continue;
        const shot = this.shotOf(card.targetId);
        if (!shot) continue;
        this.thumbnails.set(card.targetId, { key, url: await this.renderer.render(shot) });
        this.o.requestRender();
      }
    } catch {
      // The next pass tries the remaining cards again.
    } finally {
      this.thumbnailsBuilding = false;
    }
  }

  private shotOf(id: string) {
    const { kind, key } = parseTargetId(id)!;
    if (kind === 'worker') {
      const worker = this.o.workers.getAll().find((w) => w.id === key);
      if (!worker) return undefined;
      return shotFor.worker({
        name: worker.record.name,
        subtitle: roleLaneLabel(worker.record.role) ?? '',
        color: this.o.workers.getDefinition(key)?.color ?? '#7a8aa0',
        avatar: this.o.workers.getAvatar(key),
        appearance: this.o.workers.getAppearance(key),
      });
    }
    if (kind === 'station') {
      const s = this.o.workstations.getById(key);
      return s ? shotFor.station(s.type, s.color) : undefined;
    }
    if (kind === 'surface') return shotFor.surface(key);
    const asset = this.assets.placed.get(key);
    return asset && asset.kind !== 'import' ? shotFor.library(asset.kind) : undefined;
  }

  /** What a test or benchmark may want to see of the studio. */
  debugState(): { selection: string; history: ReturnType<CommandHistory['describe']>; transform?: Transform } {
    const edited = this.editedNode();
    return { selection: this.selection?.targetId ?? '', history: this.history.describe(), ...(edited ? { transform: readNode(edited.node) } : {}) };
  }
}
