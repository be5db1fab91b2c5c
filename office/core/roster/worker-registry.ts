import type { EventBus } from '../event-bus';
import { SettingsKeys, type Settings } from '../settings';
import type { FaceAppearance, Vec3, WorkerDefinition, WorkerRecord } from '../types';
import { normaliseDisplayName } from '@tellaro/protocol/worker-identity';
import { normaliseAliases } from './aliases';
import { effectiveAppearance, pickAppearanceFields } from './appearance';
import { isBuiltinWorkerId } from './builtin-workers';
import { loadCustomWorkers, saveCustomWorkers } from './custom-workers';
import type { MovementPort, WorkerFigurePort } from './figure-port';
import { nextWorkerPosition } from './placement';
import { roleLaneLabel } from './roles';
import { WorkerController } from './worker-controller';

export { MAX_DISPLAY_NAME } from '@tellaro/protocol/worker-identity';

export interface FigureOptions {
  displayName: string;
  subtitle: string;
  color: string;
  onPick: () => void;
  onHover: (hovered: boolean) => void;
}

/** How the registry builds a worker's figure and its movement controller; the app binds them to its scene. */
export interface FigureFactory<F extends WorkerFigurePort, M extends MovementPort> {
  createFigure(options: FigureOptions): F;
  createMovement(figure: F): M;
}

export interface WorkerRegistryOptions<F extends WorkerFigurePort, M extends MovementPort> {
  /**
   * The built-in list; it is kept and extended in place, so it always names
   * every worker whose definition is persisted.
   */
  definitions: WorkerDefinition[];
  bus: EventBus;
  figures: FigureFactory<F, M>;
  settings: Settings;
}

/**
 * Creates every worker (built-in, stored custom, added later), keeps them in
 * roster order and persists their identity settings.
 */
export class WorkerRegistry<
  F extends WorkerFigurePort = WorkerFigurePort,
  M extends MovementPort = MovementPort,
> {
  private readonly controllers = new Map<string, WorkerController<F, M>>();
  private readonly definitionsById = new Map<string, WorkerDefinition>();
  private readonly definitions: WorkerDefinition[];
  private readonly bus: EventBus;
  private readonly figures: FigureFactory<F, M>;
  private readonly settings: Settings;

  constructor(options: WorkerRegistryOptions<F, M>) {
    this.definitions = options.definitions;
    this.bus = options.bus;
    this.figures = options.figures;
    this.settings = options.settings;
    for (const custom of loadCustomWorkers(this.settings)) {
      if (!this.definitions.some((d) => d.id === custom.id)) this.definitions.push(custom);
    }
    for (const definition of this.definitions) this.register(definition);
  }

  add(definition: WorkerDefinition): WorkerController<F, M> {
    const controller = this.register(definition);
    if (!this.definitions.some((d) => d.id === definition.id)) this.definitions.push(definition);
    saveCustomWorkers(this.settings, this.definitions);
    this.bus.emit('WORKER_ADDED', definition.id);
    return controller;
  }

  /**
   * Takes a worker that is not built in out of the office: its figure leaves
   * the scene and its definition the stored list. False when there was none.
   */
  remove(workerId: string): boolean {
    const controller = this.controllers.get(workerId);
    if (!controller || isBuiltinWorkerId(workerId)) return false;
    controller.movement.dispose();
    controller.figure.dispose();
    this.controllers.delete(workerId);
    this.definitionsById.delete(workerId);
    const at = this.definitions.findIndex((d) => d.id === workerId);
    if (at >= 0) this.definitions.splice(at, 1);
    saveCustomWorkers(this.settings, this.definitions);
    this.settings.remove(SettingsKeys.workerName(workerId));
    this.settings.remove(SettingsKeys.workerAliases(workerId));
    this.bus.emit('WORKER_REMOVED', workerId);
    return true;
  }

  /** Where the next added worker stands: after every registered one, five to a row. */
  nextStartPosition(): Vec3 {
    return nextWorkerPosition(this.controllers.size);
  }

  getDefinition(workerId: string): WorkerDefinition | undefined {
    return this.definitionsById.get(workerId);
  }

  getById(workerId: string): WorkerController<F, M> | undefined {
    return this.controllers.get(workerId);
  }

  getAll(): WorkerController<F, M>[] {
    return [...this.controllers.values()];
  }

  /** Glows the chosen worker only; an id matching nobody clears every glow. */
  select(workerId: string): void {
    for (const controller of this.controllers.values()) controller.figure.setSelected(controller.id === workerId);
  }

  setDebugMode(enabled: boolean): void {
    for (const controller of this.controllers.values()) controller.figure.setDebugMode(enabled);
  }

  setDisplayName(workerId: string, name: string): void {
    const controller = this.controllers.get(workerId);
    const cleaned = normaliseDisplayName(name);
    if (!controller || !cleaned) return;
    controller.record.name = cleaned;
    controller.figure.setDisplayName(cleaned);
    this.settings.writeText(SettingsKeys.workerName(workerId), cleaned);
  }

  getAliases(workerId: string): string[] {
    const stored = this.settings.readJson<unknown>(SettingsKeys.workerAliases(workerId), []);
    return Array.isArray(stored) ? stored.filter((a): a is string => typeof a === 'string') : [];
  }

  setAliases(workerId: string, aliases: readonly string[]): void {
    if (!this.controllers.has(workerId)) return;
    this.settings.writeJson(SettingsKeys.workerAliases(workerId), normaliseAliases(workerId, aliases));
  }

  setAvatar(workerId: string, dataUrl?: string | null): void {
    const controller = this.controllers.get(workerId);
    if (!controller) return;
    controller.figure.setFaceOverlay(dataUrl || null);
    controller.figure.setFaceOverlayTransform(this.getAppearance(workerId));
    if (dataUrl) this.settings.writeText(SettingsKeys.avatar(workerId), dataUrl);
    else this.settings.remove(SettingsKeys.avatar(workerId));
  }

  getAvatar(workerId: string): string | undefined {
    return this.settings.readText(SettingsKeys.avatar(workerId)) ?? undefined;
  }

  getAppearance(workerId: string): FaceAppearance {
    return effectiveAppearance(this.settings, workerId);
  }

  setAppearance(workerId: string, appearance: Partial<FaceAppearance>): void {
    const controller = this.controllers.get(workerId);
    if (!controller) return;
    const fields = pickAppearanceFields(appearance);
    this.settings.writeJson(SettingsKeys.appearance(workerId), fields);
    controller.figure.setFaceOverlayTransform(this.getAppearance(workerId));
  }

  private register(definition: WorkerDefinition): WorkerController<F, M> {
    const existing = this.controllers.get(definition.id);
    if (existing) return existing;
    this.definitionsById.set(definition.id, definition);

    const storedName = (this.settings.readText(SettingsKeys.workerName(definition.id)) ?? '').trim();
    const record: WorkerRecord = {
      id: definition.id,
      name: storedName || definition.name,
      role: definition.role,
      status: definition.status,
      capabilities: [...definition.capabilities],
      activityLog: [],
    };

    const id = definition.id;
    const figure = this.figures.createFigure({
      displayName: record.name,
      subtitle: roleLaneLabel(definition.role) ?? '',
      color: definition.color,
      onPick: () => this.bus.emit('WORKER_SELECTED', id),
      onHover: (hovered) => this.bus.emit('WORKER_HOVER_CHANGED', { workerId: id, hovered }),
    });
    const avatar = this.getAvatar(id);
    if (avatar) figure.setFaceOverlay(avatar);
    figure.setFaceOverlayTransform(this.getAppearance(id));
    figure.setPosition(definition.startPosition);

    const controller = new WorkerController({ record, figure, movement: this.figures.createMovement(figure), bus: this.bus });
    this.controllers.set(id, controller);
    return controller;
  }
}
