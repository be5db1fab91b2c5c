import { Vector3 } from '@babylonjs/core/Maths/math.vector';
import type { TransformNode } from '@babylonjs/core/Meshes/transformNode';
import type { Transform, TransformPort, Triple } from '../../core/studio/transform';

const triple = (v: Vector3): Triple => [v.x, v.y, v.z];

/** A node's transform as plain numbers, Euler angles even after a gizmo turned it with a quaternion. */
export function readNode(node: TransformNode): Transform {
  const rotation = node.rotationQuaternion ? node.rotationQuaternion.toEulerAngles() : node.rotation;
  return { position: triple(node.position), rotation: triple(rotation), scaling: triple(node.scaling) };
}

export function writeNode(node: TransformNode, t: Transform): void {
  node.unfreezeWorldMatrix();
  node.position.copyFrom(Vector3.FromArray(t.position));
  node.rotationQuaternion = null;
  node.rotation.copyFrom(Vector3.FromArray(t.rotation));
  node.scaling.copyFrom(Vector3.FromArray(t.scaling));
  node.computeWorldMatrix(true);
}

export function nodePort(node: TransformNode): TransformPort {
  return { read: () => readNode(node), write: (t) => writeNode(node, t) };
}

/** A marker moves only along the floor's plane; its position is what the layout keeps. */
export function positionPort(node: TransformNode): { read(): Triple; write(point: Triple): void } {
  return {
    read: () => triple(node.position),
    write: (point) => {
      node.unfreezeWorldMatrix();
      node.position.copyFrom(Vector3.FromArray(point));
      node.computeWorldMatrix(true);
    },
  };
}
