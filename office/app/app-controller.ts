import type { ArcRotateCamera } from '@babylonjs/core/Cameras/arcRotateCamera';
import type { AbstractEngine } from '@babylonjs/core/Engines/abstractEngine';
import type { Scene } from '@babylonjs/core/scene';
import { postApproval } from '../panel/shared/companion-requests';
import { WorkerPanel } from '../panel/worker-panel';
import { buildEnvironment, type EnvironmentLists } from '../world/environment';
import { createOfficeScene } from '../world/scene-factory';
import { setWorkstationHighlight } from '../world/workstation-highlight';
import { WorkstationRegistry } from '../core/workstations/workstation-registry';
import { CaptureService } from './capture/capture-service';
import { EventBus } from '../core/event-bus';
import { AdapterRegistry } from '../core/execution/adapter-registry';
import { CodexAdapter } from '../core/execution/codex-adapter';
import { ToolOperator } from '../core/execution/tool-operator';
import { registerLabelProjection } from './label-projection';
import { OfficeEventStreamClient } from '../core/office-events/office-event-stream-client';
import { createOfficeCallbacks, type OfficeCallbacks } from './office-callbacks';
import { PageRegions } from './page-regions';
import { pageTemplate } from './page-template';
import { startRenderLoop } from './render-loop';
import { builtinWorkerDefinitions } from '../core/roster/builtin-workers';
import { officeFigureFactory, type OfficeWorkerRegistry } from './office-figures';
import { WorkerRegistry } from '../core/roster/worker-registry';
import { TaskScheduler } from '../core/tasks/task-scheduler';
import { TaskStore } from '../core/tasks/task-store';
import { showShellVersion } from './version-display';

/** Everything `start()` wires, for the composition's own users (benchmarks, embedding pages). */
export interface OfficeApp {
  engine: AbstractEngine;
  scene: Scene;
  camera: ArcRotateCamera;
  bus: EventBus;
  capture: CaptureService;
  workstations: WorkstationRegistry;
  environment: EnvironmentLists;
  workers: OfficeWorkerRegistry;
  tasks: TaskStore;
  toolOperator: ToolOperator;
  scheduler: TaskScheduler;
  officeEvents: OfficeEventStreamClient;
  callbacks: OfficeCallbacks;
  panel: WorkerPanel;
}

function requireElement<T extends HTMLElement>(root: HTMLElement, id: string): T {
  const element = root.querySelector<T>(`#${id}`);
  if (!element) throw new Error(`Page region ${id} is missing`);
  return element;
}

/**
 * The office view's composition root: lays out the page, creates every
 * component once in dependency order, wires them through the bus and the
 * panel's three callbacks, and runs the render loop.
 */
export class AppController {
  private app?: OfficeApp;

  constructor(private readonly root: HTMLElement) {}

  template(): string {
    return pageTemplate();
  }

  showVersion(): Promise<void> {
    return showShellVersion(this.root.querySelector<HTMLElement>(`#${PageRegions.versionBadge}`));
  }

  start(): OfficeApp {
    if (this.app) return this.app;
    const root = this.root;

    root.innerHTML = this.template();
    void this.showVersion();

    const canvas = requireElement<HTMLCanvasElement>(root, PageRegions.canvas);
    const overlay = requireElement<HTMLElement>(root, PageRegions.worldOverlay);
    const { engine, scene, camera } = createOfficeScene(canvas);

    const capture = new CaptureService(canvas);
    capture.start();

    const bus = new EventBus();
    const workstations = new WorkstationRegistry();
    const environment = buildEnvironment(scene, workstations.getAll(), overlay, (w) =>
      bus.emit('WORKSTATION_SELECTED', w.id),
    );

    const workers: OfficeWorkerRegistry = new WorkerRegistry(scene, builtinWorkerDefinitions(), bus, officeFigureFactory);
    const tasks = new TaskStore(bus);

    // Registered first, so the highlight is right before the panel hears of the selection.
    bus.on('WORKSTATION_SELECTED', (id) => setWorkstationHighlight(scene, id));
    bus.on('WORKER_SELECTED', () => setWorkstationHighlight(scene, null));

    const adapters = new AdapterRegistry();
    adapters.register(new CodexAdapter());
    const toolOperator = new ToolOperator(adapters, bus);
    // No project store or loop engine in this build: project tasks record no project.
    const scheduler = new TaskScheduler(workers, tasks, workstations, toolOperator, bus, undefined);
    const callbacks = createOfficeCallbacks({ scene, overlay, bus, lists: environment, workstations, workers, scheduler });

    const officeEvents = new OfficeEventStreamClient(workers, tasks, workstations, bus);

    // No loop engine in this build: the panel gets none.
    const panel = new WorkerPanel(
      root,
      workers,
      tasks,
      workstations,
      bus,
      engine,
      scene,
      undefined,
      callbacks.onTask,
      callbacks.onCreateWorkstation,
      callbacks.onDebug,
      (executionId, approvalId, approved) => {
        // Approvals of scheduled tasks go through the operator that tracks them;
        // those of companion-started turns straight to the companion.
        const tracked = toolOperator
          .getPendingApprovals()
          .some((p) => p.executionId === executionId && p.approvalId === approvalId);
        return tracked
          ? toolOperator.answerApproval(executionId, approvalId, approved)
          : postApproval(executionId, approvalId, approved);
      },
    );

    registerLabelProjection(scene, () => workstations.getAll(), environment.labels);
    startRenderLoop(engine, scene);

    this.app = {
      engine,
      scene,
      camera,
      bus,
      capture,
      workstations,
      environment,
      workers,
      tasks,
      toolOperator,
      scheduler,
      officeEvents,
      callbacks,
      panel,
    };
    return this.app;
  }
}
