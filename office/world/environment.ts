import type { Mesh } from '@babylonjs/core/Meshes/mesh';
import type { Scene } from '@babylonjs/core/scene';
import type { WorkstationRecord } from '../core/types';
import { buildDeskMeshes, type DeskMaterials, type DeskShapeOptions } from './desk-meshes';
import { buildInteractionMarker } from './interaction-marker';
import { onMeshPick } from './pick-actions';
import { buildRoom } from './room';
import { createSceneMaterial } from './scene-material';
import { freezeStatic } from './static-meshes';
import { createWorkstationLabel } from './workstation-label';
import { registerWorkstationMesh, unregisterWorkstation, workstationMeshes } from './workstation-highlight';

export type WorkstationPickHandler = (workstation: WorkstationRecord) => void;

/** Debug-view objects, in workstation order: the interaction point markers and the workstation labels. */
export interface EnvironmentLists {
  markers: Mesh[];
  labels: HTMLElement[];
}

const DESK_HEX = '#5C4433';
const SCREEN_DIFFUSE = '#5DB9A8';
const SCREEN_EMISSIVE = '#245F5B';

/**
 * Builds the room and, in list order, every workstation's desk, interaction
 * marker and label. Desks share one desk and one screen material, but for a
 * desk given a colour of its own, which has its own desk material; each
 * desk mesh joins the workstation highlight and, with a handler, picking it
 * calls the handler with its workstation.
 */
export function buildEnvironment(
  scene: Scene,
  workstations: readonly WorkstationRecord[],
  overlay: HTMLElement,
  onPick?: WorkstationPickHandler,
): EnvironmentLists {
  buildRoom(scene);
  const materials: DeskMaterials = {
    desk: createSceneMaterial(scene, 'desk-mat', DESK_HEX),
    screen: createSceneMaterial(scene, 'screen-mat', SCREEN_DIFFUSE, SCREEN_EMISSIVE),
  };
  const lists: EnvironmentLists = { markers: [], labels: [] };
  for (const workstation of workstations) {
    // A workstation made with its own colour keeps it after a restart, not only while it was added.
    const coloured = workstation.color && workstation.color.toUpperCase() !== DESK_HEX;
    const own = coloured ? { ...materials, desk: createSceneMaterial(scene, `${workstation.id}-desk-mat`, workstation.color!) } : materials;
    const built = buildWorkstation(scene, workstation, overlay, own, onPick, {
      legNamesWithOffset: false,
      designVariant: true,
    });
    lists.markers.push(...built.markers);
    lists.labels.push(...built.labels);
  }
  return lists;
}

/**
 * Builds one workstation added while the office runs: its desk in its own
 * colour (materials "{id}-desk-mat" and "{id}-screen-mat"), always pickable,
 * without the design variant, plus its marker and label.
 */
export function buildDesk(
  scene: Scene,
  workstation: WorkstationRecord,
  overlay: HTMLElement,
  onPick: WorkstationPickHandler,
): EnvironmentLists {
  const { id } = workstation;
  const materials: DeskMaterials = {
    desk: createSceneMaterial(scene, `${id}-desk-mat`, workstation.color ?? DESK_HEX),
    screen: createSceneMaterial(scene, `${id}-screen-mat`, SCREEN_DIFFUSE, SCREEN_EMISSIVE),
  };
  return buildWorkstation(scene, workstation, overlay, materials, onPick, {
    legNamesWithOffset: true,
    designVariant: false,
  });
}

function buildWorkstation(
  scene: Scene,
  workstation: WorkstationRecord,
  overlay: HTMLElement,
  materials: DeskMaterials,
  onPick: WorkstationPickHandler | undefined,
  shape: DeskShapeOptions,
): EnvironmentLists {
  const desk = buildDeskMeshes(scene, workstation, materials, shape);
  for (const mesh of desk) {
    registerWorkstationMesh(scene, workstation.id, mesh);
    if (onPick) onMeshPick(mesh, () => onPick(workstation));
    else mesh.isPickable = false;
  }
  const marker = buildInteractionMarker(scene, workstation);
  freezeStatic([...desk, marker]);
  return {
    markers: [marker],
    labels: [createWorkstationLabel(overlay, workstation)],
  };
}

/**
 * Takes a desk out of the scene (a plan that made it was undone): its meshes,
 * their materials, its interaction marker and its label, from the lists too.
 */
export function removeDesk(scene: Scene, workstationId: string, lists: EnvironmentLists): void {
  const meshes = [...workstationMeshes(scene, workstationId)];
  unregisterWorkstation(scene, workstationId);
  const markers = lists.markers.filter((marker) => marker.name === `debug-${workstationId}`);
  for (const mesh of [...meshes, ...markers]) {
    const material = mesh.material;
    mesh.dispose();
    if (material && !scene.meshes.some((other) => other.material === material)) material.dispose();
  }
  lists.markers.splice(0, lists.markers.length, ...lists.markers.filter((marker) => !markers.includes(marker)));
  const labels = lists.labels.filter((label) => label.dataset.workstationId === workstationId);
  for (const label of labels) label.remove();
  lists.labels.splice(0, lists.labels.length, ...lists.labels.filter((label) => !labels.includes(label)));
}
