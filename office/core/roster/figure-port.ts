import type { FaceAppearance, Vec3, WorkerStatus } from '../types';

/** What the roster needs of a worker figure in the scene. */
export interface WorkerFigurePort {
  setPosition(point: Vec3): void;
  setSelected(selected: boolean): void;
  setTask(text?: string | null): void;
  setDisplayName(text: string): void;
  setDebugMode(enabled: boolean): void;
  updateStatus(status: WorkerStatus): void;
  setFaceOverlay(url?: string | null): void;
  setFaceOverlayTransform(appearance: FaceAppearance): void;
  dispose(): void;
}

/** What the roster needs of a figure's movement controller. */
export interface MovementPort {
  moveTo(point: Vec3): Promise<void>;
  getTarget(): Vec3 | undefined | null;
  dispose(): void;
}
