import { ArcRotateCamera } from '@babylonjs/core/Cameras/arcRotateCamera';
import { NullEngine } from '@babylonjs/core/Engines/nullEngine';
import { Quaternion, Vector3 } from '@babylonjs/core/Maths/math.vector';
import { CreateBox } from '@babylonjs/core/Meshes/Builders/boxBuilder';
import { TransformNode } from '@babylonjs/core/Meshes/transformNode';
import { Scene } from '@babylonjs/core/scene';
import { describe, expect, it } from 'vitest';
import { readNode, writeNode } from './node-transform';
import { hierarchyCentre, PivotHandle } from './pivot-handle';

/** A node standing at (4, 0, 2) whose only mesh, a 2 × 2 × 2 box, sits one unit up and two to the side of its origin. */
function office() {
  const scene = new Scene(new NullEngine());
  new ArcRotateCamera('camera', 0, 1, 10, Vector3.Zero(), scene);
  const target = new TransformNode('studio-asset-crate', scene);
  target.position.set(4, 0, 2);
  const box = CreateBox('crate', { size: 2 }, scene);
  box.parent = target;
  box.position.set(2, 1, 0);
  const hidden = CreateBox('hidden-card', { size: 50 }, scene);
  hidden.parent = target;
  hidden.setEnabled(false);
  const invisible = CreateBox('face', { size: 50 }, scene);
  invisible.parent = target;
  invisible.isVisible = false;
  const handle = new PivotHandle(scene);
  handle.attach(target);
  return { scene, target, box, handle };
}

function near(a: Vector3, b: Vector3): void {
  expect(Vector3.Distance(a, b)).toBeLessThan(1e-6);
}

describe('the gizmos handle on a selection', () => {
  it('stands on the centre of the shown meshes, not on the node origin', () => {
    const { handle, target } = office();
    near(handle.node.position, new Vector3(6, 1, 2));
    near(hierarchyCentre(target), new Vector3(6, 1, 2));
  });

  const cases: { name: string; drag(h: TransformNode): void; check(o: ReturnType<typeof office>): void }[] = [
    {
      name: 'a snapped move adds exactly the step',
      drag: (h) => h.position.addInPlaceFromFloats(0.5, 0, -1.5),
      check: ({ target }) => expect(target.position.asArray()).toEqual([4.5, 0, 0.5]),
    },
    {
      name: 'a turn about y keeps the box centre where it was',
      drag: (h) => (h.rotationQuaternion = Quaternion.RotationAxis(Vector3.Up(), Math.PI / 2)),
      check: ({ target, box }) => {
        near(box.getAbsolutePosition(), new Vector3(6, 1, 2));
        expect(target.rotation.y).toBeCloseTo(Math.PI / 2, 9);
        // The origin swung round the centre: it was two units to the -x side, now two to the +z side.
        near(target.position, new Vector3(6, 0, 4));
      },
    },
    {
      name: 'a scale grows the object about its centre',
      drag: (h) => h.scaling.setAll(2),
      check: ({ target, box }) => {
        near(box.getAbsolutePosition(), new Vector3(6, 1, 2));
        near(target.scaling, new Vector3(2, 2, 2));
        near(target.position, new Vector3(2, -1, 2));
      },
    },
  ];

  for (const c of cases) {
    it(`${c.name}, and the handle then follows the result`, () => {
      const o = office();
      o.handle.dragStarted();
      c.drag(o.handle.node);
      o.handle.dragged();
      o.handle.dragEnded();
      o.box.computeWorldMatrix(true);
      c.check(o);
      near(o.handle.node.position, o.box.getAbsolutePosition());
      expect(o.handle.node.scaling.asArray()).toEqual([1, 1, 1]);
    });
  }

  it('keeps the selection free of a pivot: its saved transform rebuilds the same placement on a fresh node', () => {
    const o = office();
    o.handle.dragStarted();
    o.handle.node.rotationQuaternion = Quaternion.RotationAxis(new Vector3(1, 1, 0).normalize(), 0.7);
    o.handle.node.scaling.set(1.5, 1, 1);
    o.handle.dragged();
    o.handle.dragEnded();
    expect(o.target.isUsingPivotMatrix()).toBe(false);

    const copy = new TransformNode('copy', o.scene);
    writeNode(copy, readNode(o.target));
    const mine = o.target.computeWorldMatrix(true).asArray();
    copy.computeWorldMatrix(true).asArray().forEach((v, i) => expect(v).toBeCloseTo(mine[i], 6));
  });

  it('follows the selection when something else moves it, and lets go when detached', () => {
    const o = office();
    o.target.position.x += 3; // a walk, an undo or a reset
    o.scene.render();
    near(o.handle.node.position, new Vector3(9, 1, 2));
    o.handle.attach(null);
    o.target.position.x += 3;
    o.scene.render();
    near(o.handle.node.position, new Vector3(9, 1, 2));
  });
});
