import { CreateBoxVertexData } from '@babylonjs/core/Meshes/Builders/boxBuilder';
import { CreateGroundVertexData } from '@babylonjs/core/Meshes/Builders/groundBuilder';
import { Mesh } from '@babylonjs/core/Meshes/mesh';
import { VertexData } from '@babylonjs/core/Meshes/mesh.vertexData';
import type { Scene } from '@babylonjs/core/scene';

export interface FloorSize {
  width: number;
  depth: number;
  thickness: number;
  /** Largest edge of a top-face cell, in scene units: small enough for lighting computed per vertex. */
  cell: number;
}

/**
 * A slab shaped exactly like a box of the given size, whose top face is a
 * grid of small cells instead of two triangles, so lighting computed per
 * vertex still draws its gradients and highlights across the floor.
 */
export function createFloorMesh(name: string, size: FloorSize, scene: Scene): Mesh {
  const box = CreateBoxVertexData({ width: size.width, height: size.thickness, depth: size.depth });
  const sides = withoutTopFace(box);
  const top = CreateGroundVertexData({
    width: size.width,
    height: size.depth,
    subdivisionsX: Math.ceil(size.width / size.cell),
    subdivisionsY: Math.ceil(size.depth / size.cell),
  });
  const lift = size.thickness / 2;
  const positions = top.positions!;
  for (let i = 1; i < positions.length; i += 3) positions[i] += lift;
  sides.merge(top);
  const mesh = new Mesh(name, scene);
  sides.applyToMesh(mesh);
  return mesh;
}

/** The box's vertex data minus the face whose normal points up. */
function withoutTopFace(box: VertexData): VertexData {
  const normals = box.normals!;
  const keep: number[] = [];
  const indices = box.indices!;
  for (let i = 0; i < indices.length; i += 3) {
    const up = [0, 1, 2].every((k) => normals[indices[i + k] * 3 + 1] > 0.99);
    if (!up) keep.push(indices[i], indices[i + 1], indices[i + 2]);
  }
  const result = new VertexData();
  result.positions = box.positions;
  result.normals = box.normals;
  result.uvs = box.uvs;
  result.indices = keep;
  return result;
}
