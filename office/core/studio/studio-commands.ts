import { copyTransform, sameTriple, type Transform, type TransformPort } from './transform';

/** The kinds of edit the history records: every transform kind is a `TransformEdit`, a deletion a `DeleteEdit`. */
export type StudioEditKind = 'move' | 'rotate' | 'scale' | 'assign' | 'interaction' | 'delete';

/** What a command looks like written down, for the history's description and tests. */
export interface SerialisedCommand {
  kind: StudioEditKind;
  targetId: string;
  before?: Transform;
  after?: Transform;
}

/**
 * One recorded edit. A command is recorded after it happened, so the history
 * calls `revert` to undo and `apply` to redo. `discard` runs when the history
 * forgets it; `applied` says whether it was in effect then.
 */
export interface StudioCommand {
  readonly kind: StudioEditKind;
  readonly targetId: string;
  apply(): void;
  revert(): void;
  serialise(): SerialisedCommand;
  discard?(applied: boolean): void;
}

/**
 * Which transform edit turned `before` into `after`: one changed part names its
 * tool, several (a reset, a drag followed by a vertex snap on a scaled node) are
 * an assignment; nothing changed gives undefined.
 */
export function transformEditKind(before: Transform, after: Transform): StudioEditKind | undefined {
  const changed = [
    !sameTriple(before.position, after.position) && 'move',
    !sameTriple(before.rotation, after.rotation) && 'rotate',
    !sameTriple(before.scaling, after.scaling) && 'scale',
  ].filter((k): k is 'move' | 'rotate' | 'scale' => Boolean(k));
  if (changed.length === 0) return undefined;
  return changed.length === 1 ? changed[0] : 'assign';
}

/** A change of a node's transform: a gizmo drag, a reset, or a move of a station's interaction point. */
export class TransformEdit implements StudioCommand {
  readonly kind: StudioEditKind;
  readonly targetId: string;
  private readonly node: TransformPort;
  private readonly before: Transform;
  private readonly after: Transform;

  constructor(options: { kind: StudioEditKind; targetId: string; node: TransformPort; before: Transform; after: Transform }) {
    this.kind = options.kind;
    this.targetId = options.targetId;
    this.node = options.node;
    this.before = copyTransform(options.before);
    this.after = copyTransform(options.after);
  }

  apply(): void {
    this.node.write(copyTransform(this.after));
  }

  revert(): void {
    this.node.write(copyTransform(this.before));
  }

  serialise(): SerialisedCommand {
    return { kind: this.kind, targetId: this.targetId, before: copyTransform(this.before), after: copyTransform(this.after) };
  }
}

/** A placed object that can leave the office and come back while its deletion can still be undone. */
export interface RemovableAsset {
  /** Takes it out of the scene and the object list, keeping it for an undo. */
  remove(): void;
  /** Puts it back where it was. */
  restore(): void;
  /** Frees it for good. */
  dispose(): void;
}

/** Deleting a placed decor object; the object is kept hidden until the history forgets the deletion. */
export class DeleteEdit implements StudioCommand {
  readonly kind = 'delete' as const;
  readonly targetId: string;
  private readonly asset: RemovableAsset;

  constructor(options: { targetId: string; asset: RemovableAsset }) {
    this.targetId = options.targetId;
    this.asset = options.asset;
  }

  apply(): void {
    this.asset.remove();
  }

  revert(): void {
    this.asset.restore();
  }

  serialise(): SerialisedCommand {
    return { kind: this.kind, targetId: this.targetId };
  }

  discard(applied: boolean): void {
    if (applied) this.asset.dispose();
  }
}
