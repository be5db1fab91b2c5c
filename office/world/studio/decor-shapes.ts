import { StandardMaterial } from '@babylonjs/core/Materials/standardMaterial';
import { Color3 } from '@babylonjs/core/Maths/math.color';
import { CreateBox } from '@babylonjs/core/Meshes/Builders/boxBuilder';
import { CreateCylinder } from '@babylonjs/core/Meshes/Builders/cylinderBuilder';
import { CreateSphere } from '@babylonjs/core/Meshes/Builders/sphereBuilder';
import type { Mesh } from '@babylonjs/core/Meshes/mesh';
import type { TransformNode } from '@babylonjs/core/Meshes/transformNode';
import type { Scene } from '@babylonjs/core/scene';

/** Placed decor uses the office's colours; library pictures a lighter wood and cabinet handles that face the camera. */
export type DecorLook = 'placed' | 'picture';

const COLOURS = {
  placed: { wood: '#8C6548', green: '#42A873' },
  picture: { wood: '#956B4D', green: '#39A970' },
};

function material(scene: Scene, name: string, hex: string, emissive?: string): StandardMaterial {
  const m = new StandardMaterial(name, scene);
  m.diffuseColor = Color3.FromHexString(hex);
  m.roughness = 0.78;
  if (emissive) m.emissiveColor = Color3.FromHexString(emissive);
  return m;
}

/**
 * Builds one library decor object as children of `root`, its foot at the
 * root's origin. An unknown kind gets the cabinet.
 */
export function buildDecor(scene: Scene, kind: string, root: TransformNode, look: DecorLook = 'placed'): Mesh[] {
  const { wood, green } = COLOURS[look];
  const prefix = root.name;
  const meshes: Mesh[] = [];
  const add = (mesh: Mesh, y: number, hex: string, emissive?: string) => {
    mesh.parent = root;
    mesh.position.y = y;
    mesh.material = material(scene, `${mesh.name}-mat`, hex, emissive);
    meshes.push(mesh);
    return mesh;
  };
  if (kind === 'plant') {
    add(CreateCylinder(`${prefix}-pot`, { diameter: 0.75, height: 0.65, tessellation: 18 }, scene), 0.33, wood);
    for (let l = 0; l < 5; l++) {
      const leaf = add(CreateSphere(`${prefix}-leaf-${l}`, { diameter: 0.7, segments: 12 }, scene), 1 + Math.cos(0.8 * l) * 0.22, green);
      leaf.scaling.set(0.55, 1, 0.35);
      leaf.position.x = Math.sin(1.25 * l) * 0.28;
      leaf.position.z = Math.cos(1.25 * l) * 0.28;
      leaf.rotation.z = Math.sin(l) * 0.5;
    }
  } else if (kind === 'lamp') {
    add(CreateCylinder(`${prefix}-pole`, { diameter: 0.09, height: 2.5 }, scene), 1.25, wood);
    add(
      CreateCylinder(`${prefix}-shade`, { diameterTop: 0.45, diameterBottom: 1, height: 0.7, tessellation: 24 }, scene),
      2.35,
      '#FFD879',
      look === 'picture' ? '#5A461E' : undefined,
    );
  } else if (kind === 'sofa') {
    add(CreateBox(`${prefix}-seat`, { width: 2.5, height: 0.55, depth: 1 }, scene), 0.55, '#4F8FA8');
    add(CreateBox(`${prefix}-back`, { width: 2.5, height: 1.15, depth: 0.3 }, scene), 1.15, '#4F8FA8').position.z = 0.38;
  } else if (kind === 'divider') {
    add(CreateBox(`${prefix}-panel`, { width: 2.8, height: 2.3, depth: 0.14 }, scene), 1.15, look === 'picture' ? wood : '#C8A87E');
  } else {
    add(CreateBox(`${prefix}-cabinet`, { width: 1.5, height: 2, depth: 0.65 }, scene), 1, wood);
    if (look === 'picture') {
      for (const [i, y] of [0.65, 1.2, 1.75].entries()) {
        add(CreateBox(`${prefix}-handle-${i}`, { width: 0.5, height: 0.05, depth: 0.05 }, scene), y, green).position.z = -0.36;
      }
    }
  }
  return meshes;
}
