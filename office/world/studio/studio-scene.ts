import type { TransformNode } from '@babylonjs/core/Meshes/transformNode';
import type { Scene } from '@babylonjs/core/scene';
import type { StationPlacement } from '../../core/studio/studio-layout';
import type { FaceAppearance, Vec3, WorkstationRecord } from '../../core/types';
import { nodePort, positionPort } from './node-transform';
import { ensureStationGroup } from './station-groups';

/** The workers the studio edits: a figure root each, and the spot each one started at. */
export interface StudioWorkerSource {
  getAll(): readonly { id: string; record: { name: string; role: string }; figure: { root: TransformNode } }[];
  getById(id: string): { figure: { root: TransformNode } } | undefined;
  getDefinition(id: string): { startPosition: Vec3; color: string } | undefined;
  /** The face image and its placement, for the worker's card picture. */
  getAvatar(id: string): string | undefined;
  getAppearance(id: string): FaceAppearance;
}

export interface StudioWorkstationSource {
  getAll(): readonly WorkstationRecord[];
  getById(id: string): WorkstationRecord | undefined;
}

/** The office's editable nodes, as the layout and the studio find them. */
export interface StudioSceneOptions {
  scene: Scene;
  workers: StudioWorkerSource;
  workstations: StudioWorkstationSource;
}

export function markerOf(scene: Scene, workstationId: string): TransformNode | null {
  return scene.getMeshByName(`debug-${workstationId}`);
}

/** A desk's group and its interaction point marker, for the layout; undefined when the desk has no meshes. */
export function stationPlacement(scene: Scene, workstationId: string): StationPlacement | undefined {
  const group = ensureStationGroup(scene, workstationId);
  if (!group) return undefined;
  const marker = markerOf(scene, workstationId);
  return { id: workstationId, group: nodePort(group), ...(marker ? { marker: positionPort(marker) } : {}) };
}

/** Makes a new spot the one workers walk to at a desk. */
export function setInteractionPoint(workstations: StudioWorkstationSource, id: string, point: Vec3): void {
  const record = workstations.getById(id);
  if (record) record.interactionPoint = { ...point };
}
