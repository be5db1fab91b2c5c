import type { ResultFormat } from '@tellaro/protocol/verdict';
// Plain records shared by reference between the office's components.
import type { Artifact as ExecutionArtifact } from '@tellaro/protocol/execution-events';
import type { OfficeArtifact } from '@tellaro/protocol/office-events';
import type { TaskType } from '@tellaro/protocol/task-types';

// Task types belong to the wire contract; named here too because every task record carries one.
export type { TaskType };

export interface Vec3 {
  x: number;
  y: number;
  z: number;
}

export type WorkerRole = 'researcher' | 'developer' | 'content' | 'designer' | 'project';
export type WorkerStatus = 'idle' | 'walking' | 'working' | 'waiting' | 'completed';

export interface WorkerDefinition {
  id: string;
  name: string;
  role: WorkerRole | string;
  status: WorkerStatus;
  capabilities: string[];
  /** #RRGGBB */
  color: string;
  startPosition: Vec3;
}

export interface ActivityEntry {
  timestamp: number;
  message: string;
}

export interface WorkerRecord {
  id: string;
  name: string;
  role: WorkerRole | string;
  status: WorkerStatus;
  capabilities: string[];
  currentTaskId?: string;
  currentWorkstationId?: string;
  currentToolId?: string;
  currentRuntimeName?: string;
  currentWorkspacePath?: string;
  currentWorktreePath?: string;
  activity?: string;
  activityLog: ActivityEntry[];
  lastResult?: string;
}

export type TaskStatus = 'pending' | 'assigned' | 'in_progress' | 'completed' | 'failed';

/**
 * Something a task produced, as an execution (id, name, kind) or an office
 * event (title) reported it; whatever else the reporter sent is kept.
 */
export type Artifact = Partial<ExecutionArtifact & OfficeArtifact> & { [key: string]: unknown };

export interface TaskRecord {
  id: string;
  title: string;
  description: string;
  type: TaskType;
  workspacePath?: string;
  contextItems?: InboxItem[];
  status: TaskStatus;
  createdAt: number;
  startedAt?: number;
  completedAt?: number;
  assignedWorkerId?: string;
  requiredCapability?: string;
  projectId?: string;
  result?: string;
  /** Why a failed task failed, as the user reads it. */
  error?: string;
  /** The shape the task's answer must take: "verdict" for a loop's check. */
  resultFormat?: ResultFormat;
  artifactIds?: string[];
  // Only on tasks mirrored from the office event stream.
  runtimeId?: string;
  runtimeName?: string;
  projectRoot?: string;
  outputRoot?: string;
  executionRoot?: string;
  worktreePath?: string;
  executionSessionId?: string;
  artifacts?: Artifact[];
}

export type WorkstationType =
  | 'research'
  | 'development'
  | 'content'
  | 'design'
  | 'meeting'
  | 'project'
  | 'manager';

export interface WorkstationRecord {
  id: string;
  name: string;
  type: WorkstationType | string;
  position: Vec3;
  interactionPoint: Vec3;
  assignedWorkerId?: string;
  purpose?: string;
  /** #RRGGBB */
  color?: string;
  templateId?: string;
}

export type InboxItemType = 'file' | 'folder' | 'note' | 'link' | 'result';

export interface InboxItem {
  id: string;
  createdAt: number;
  workerId: string;
  type: InboxItemType | string;
  title: string;
  path?: string;
  size?: number;
  content?: string;
  sourceWorkerId?: string;
  sourceTaskId?: string;
}

export type ToastTone = 'success' | 'info';

/** Placement of a worker's face image on its figure (offsets in scene units, rotations in degrees). */
export interface FaceAppearance {
  faceScale: number;
  faceOffsetX: number;
  faceOffsetY: number;
  faceOffsetZ: number;
  faceRotationX: number;
  faceRotationY: number;
  faceRotationZ: number;
  faceFlipX: boolean;
  faceFlipY: boolean;
}

export const DEFAULT_FACE_APPEARANCE: Readonly<FaceAppearance> = {
  faceScale: 1,
  faceOffsetX: 0,
  faceOffsetY: 0,
  faceOffsetZ: 0,
  faceRotationX: 0,
  faceRotationY: 0,
  faceRotationZ: 0,
  faceFlipX: false,
  faceFlipY: false,
};
