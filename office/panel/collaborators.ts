import type { CampaignStateReply, OperationReply, WorkerOperationsReply } from '@tellaro/protocol/campaigns';
import type { EventBus } from '../core/event-bus';
import type { LivePreview } from '../core/ports/live-preview';
import type { LaneProfile } from '../core/lanes/lane-types';
import type { LoopDefinition, LoopDefinitionInput, LoopExecution } from '../core/loops/loop-types';
import type {
  FaceAppearance,
  InboxItem,
  TaskRecord,
  TaskType,
  Vec3,
  WorkerDefinition,
  WorkerRecord,
  WorkstationRecord,
} from '../core/types';

/**
 * What the panel needs from its collaborators, stated structurally so the
 * panel depends on behaviour rather than on the concrete classes.
 */

export type { LaneAction, LaneProfile, LaneSkill, LaneTool } from '../core/lanes/lane-types';

/** The lane profile table, keyed by worker id. */
export interface LaneProfiles {
  get(workerId: string): LaneProfile | undefined;
  getAll(): LaneProfile[];
  findByDefaultWorkstation(workstationId: string): LaneProfile | undefined;
  assignDefaultWorkstation(workstationId: string, workerId?: string): void;
  addDerived(owner: { id: string; name: string; role: string }, sourceId: string | undefined, purpose?: string): LaneProfile | undefined;
}

export interface PanelMovement {
  getTarget(): Vec3 | undefined | null;
}

export interface PanelWorkerController {
  record: WorkerRecord;
  movement?: PanelMovement;
}

export interface PanelWorkerRegistry {
  getAll(): PanelWorkerController[];
  getById(workerId: string): PanelWorkerController | undefined;
  getDefinition(workerId: string): WorkerDefinition | undefined;
  select(workerId: string): void;
  getAliases(workerId: string): string[];
  setDisplayName(workerId: string, name: string): void;
  setAliases(workerId: string, aliases: string[]): void;
  add(definition: WorkerDefinition): unknown;
  nextStartPosition(): Vec3;
  getAvatar?(workerId: string): string | undefined | null;
  setAvatar?(workerId: string, dataUrl?: string | null): void;
  getAppearance?(workerId: string): FaceAppearance;
}

export interface PanelTaskStore {
  getAll(): TaskRecord[];
  getById(id: string): TaskRecord | undefined;
}

export interface PanelWorkstationRegistry {
  getAll(): WorkstationRecord[];
  getById(id: string): WorkstationRecord | undefined;
  assign(workstationId: string, workerId?: string): void;
}

/** Where the diagnostics read the office's frame rate. */
export interface PanelEngine {
  getFps(): number;
}

export type OnTask = (
  title: string,
  description: string,
  taskType: TaskType,
  workspacePath?: string,
  workerId?: string,
  contextItems?: InboxItem[],
  /** What the work needs, when the lane knows it better than the task type. */
  requiredCapability?: string,
) => TaskRecord | undefined;

/** The loop engine, as far as the panel builds, shows and drives loops. */
export interface PanelLoops {
  getAll(): LoopDefinition[];
  getExecutions(): LoopExecution[];
  /** The loop's newest run. */
  getExecution(loopId: string): LoopExecution | undefined;
  save(fields: LoopDefinitionInput): LoopDefinition;
  /** Throws with the text to show when the loop cannot start. */
  run(loopId: string): LoopExecution;
  pause(loopId: string): void;
  resume(loopId: string): void;
  cancel(loopId: string): void;
  review(loopId: string, approved: boolean): void;
  /** The newest run is stored as running but nothing drives it since a restart. */
  isInterrupted(loopId: string): boolean;
}

export type OnDebug = (enabled: boolean) => void;
/** Answers a pending approval of a running execution. */
export type ApproveFn = (executionId: string, approvalId: string, approved: boolean) => Promise<void>;

export type { EventBus };

/** The panel's one preview slot, lent to the office hub for its picture of the office. */
export interface PreviewSlot {
  show(canvas: HTMLCanvasElement | null, key: string, build: (canvas: HTMLCanvasElement) => LivePreview | undefined): void;
}

/** What the panel shows while no worker is selected. */
export interface OfficeHubPort {
  render(region: HTMLElement, slot: PreviewSlot): void;
  /** A worker's details took the region. */
  hide(): void;
  /** The Office button: back to the hub's first tab. */
  reset(): void;
  readonly campaignState: CampaignStateReply | undefined;
  /** Whether the Studio tab is on screen and editing the office. */
  studioShown?(): boolean;
  /** A campaign operation's whole result: the state holds only its start. */
  campaignResult(operationId: string): Promise<string | undefined>;
  /** A worker's campaign work across every campaign, newest first (the state holds the latest campaign's only). */
  campaignWork(workerId: string): Promise<WorkerOperationsReply>;
  /** One campaign operation with its campaign; undefined when the companion knows none. */
  campaignOperation(operationId: string): Promise<OperationReply | undefined>;
  dispose(): void;
}

/** What the panel lends the hub it creates. */
export interface HubServices {
  requestRender(): void;
  notify(message: string, tone: 'info' | 'success'): void;
  openCampaignWork(operationId: string): void;
  /** Opens the agent creator (the hub's "Add execution lane"). */
  openAgentCreator(): void;
}
