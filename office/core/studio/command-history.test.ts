import { describe, expect, it } from 'vitest';
import { CommandHistory } from './command-history';
import { DeleteEdit, TransformEdit, transformEditKind, type StudioEditKind } from './studio-commands';
import { RESET_TRANSFORM, copyTransform, type Transform, type TransformPort } from './transform';

/** A node that only holds its transform, as the history sees a figure root or a desk group. */
function node(start: Transform = RESET_TRANSFORM): TransformPort & { now: Transform } {
  const n = {
    now: copyTransform(start),
    read: () => copyTransform(n.now),
    write: (t: Transform) => {
      n.now = copyTransform(t);
    },
  };
  return n;
}

const at = (x: number): Transform => ({ ...copyTransform(RESET_TRANSFORM), position: [x, 0, 0] });

/** Makes an edit on a node the way a drag does (change first, then record) and returns it. */
function edit(history: CommandHistory, n: ReturnType<typeof node>, after: Transform, targetId = 'worker:alex'): void {
  const before = n.read();
  n.write(after);
  const kind = transformEditKind(before, after)!;
  history.record(new TransformEdit({ kind, targetId, node: n, before, after }));
}

function asset() {
  const log: string[] = [];
  return { log, asset: { remove: () => log.push('remove'), restore: () => log.push('restore'), dispose: () => log.push('dispose') } };
}

describe('studio edit kinds', () => {
  it.each<[string, Partial<Transform>, StudioEditKind | undefined]>([
    ['nothing changed', {}, undefined],
    ['a change below float noise', { position: [1e-9, 0, 0] }, undefined],
    ['position', { position: [0.5, 0, 0] }, 'move'],
    ['rotation', { rotation: [0, Math.PI / 12, 0] }, 'rotate'],
    ['scaling', { scaling: [1.1, 1.1, 1.1] }, 'scale'],
    ['position and scaling (a reset)', { position: [2, 0, 0], scaling: [2, 2, 2] }, 'assign'],
  ])('%s', (_, change, kind) => {
    expect(transformEditKind(RESET_TRANSFORM, { ...copyTransform(RESET_TRANSFORM), ...change })).toBe(kind);
  });
});

describe('studio command history', () => {
  it('undoes and redoes edits of every kind in order, across targets', () => {
    const history = new CommandHistory();
    const alex = node();
    const desk = node();
    const marker = node(at(4));
    const placed = asset();
    edit(history, alex, at(1)); // move
    edit(history, alex, { ...at(1), rotation: [0, 1, 0] }); // rotate
    edit(history, desk, { ...copyTransform(RESET_TRANSFORM), scaling: [2, 2, 2] }, 'station:research-desk'); // scale
    edit(history, desk, RESET_TRANSFORM, 'station:research-desk'); // reset: scaling only, so a scale edit
    const before = marker.read();
    marker.write(at(6));
    history.record(new TransformEdit({ kind: 'interaction', targetId: 'station:research-desk', node: marker, before, after: at(6) }));
    const deletion = new DeleteEdit({ targetId: 'asset:plant-1', asset: placed.asset });
    deletion.apply();
    history.record(deletion);

    expect(history.describe().undo.map((c) => c.kind)).toEqual(['move', 'rotate', 'scale', 'scale', 'interaction', 'delete']);
    const undone: string[] = [];
    while (history.canUndo) undone.push(history.undo()!.kind);
    expect(undone).toEqual(['delete', 'interaction', 'scale', 'scale', 'rotate', 'move']);
    expect(alex.now).toEqual(RESET_TRANSFORM);
    expect(desk.now).toEqual(RESET_TRANSFORM);
    expect(marker.now).toEqual(at(4));
    expect(placed.log).toEqual(['remove', 'restore']);
    expect(history.undo()).toBeUndefined();

    history.redo();
    history.redo();
    expect(alex.now).toEqual({ ...at(1), rotation: [0, 1, 0] });
    expect(history.describe().redo.map((c) => c.kind)).toEqual(['scale', 'scale', 'interaction', 'delete']);
  });

  it('empties the redo list on a new edit, and a deletion that can no longer be redone keeps its object', () => {
    const history = new CommandHistory();
    const alex = node();
    const placed = asset();
    const deletion = new DeleteEdit({ targetId: 'asset:lamp-1', asset: placed.asset });
    deletion.apply();
    history.record(deletion);
    history.undo();
    edit(history, alex, at(2));
    expect(history.canRedo).toBe(false);
    expect(history.redo()).toBeUndefined();
    // The lamp is back in the office: forgetting its deletion must not free it.
    expect(placed.log).toEqual(['remove', 'restore']);
  });

  it('keeps the latest forty edits; the oldest falls away, and a deletion that falls away frees its object', () => {
    const history = new CommandHistory();
    const alex = node();
    const placed = asset();
    const deletion = new DeleteEdit({ targetId: 'asset:sofa-1', asset: placed.asset });
    deletion.apply();
    history.record(deletion);
    for (let i = 1; i <= 40; i++) edit(history, alex, at(i));
    expect(placed.log).toEqual(['remove', 'dispose']);
    let steps = 0;
    while (history.undo()) steps++;
    expect(steps).toBe(40);
    // The first drag (0 → 1) is still undoable: the deletion before it is what fell away.
    expect(alex.now).toEqual(at(0));

    const shorter = new CommandHistory({ limit: 40 });
    const sam = node();
    for (let i = 1; i <= 41; i++) edit(shorter, sam, at(i));
    while (shorter.undo());
    // After 41 drags the first one can no longer be undone.
    expect(sam.now).toEqual(at(1));
  });
});
