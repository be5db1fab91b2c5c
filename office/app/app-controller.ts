import { CodexUsagePoll } from './codex-usage-poll';
import { trackFreeView } from './free-view';
import { frameOfficeIn } from '../world/office-camera';
import { companionAnswers } from '../core/execution/companion-answers';
import { CodexSignIn } from '../core/execution/codex-sign-in';
import type { ArcRotateCamera } from '@babylonjs/core/Cameras/arcRotateCamera';
import type { AbstractEngine } from '@babylonjs/core/Engines/abstractEngine';
import type { Scene } from '@babylonjs/core/scene';
import { EventBus } from '../core/event-bus';
import { AdapterRegistry } from '../core/execution/adapter-registry';
import { CodexAdapter } from '../core/execution/codex-adapter';
import { ToolOperator } from '../core/execution/tool-operator';
import { LaneProfileTable } from '../core/lanes/lane-profile-table';
import { LoopEngine } from '../core/loops/loop-engine';
import { ManagedStateSync } from '../core/managed-office/managed-state-sync';
import { OfficeEventStreamClient } from '../core/office-events/office-event-stream-client';
import { ProjectStore } from '../core/projects/project-store';
import { builtinWorkerDefinitions } from '../core/roster/builtin-workers';
import { WorkerRegistry } from '../core/roster/worker-registry';
import type { Settings } from '../core/settings';
import { TaskScheduler } from '../core/tasks/task-scheduler';
import { TaskStore } from '../core/tasks/task-store';
import { WorkstationRegistry } from '../core/workstations/workstation-registry';
import { OfficeHub } from '../hub/office-hub';
import { openWorkspaceFolder, pickWorkspaceFolder, postApproval } from '../panel/shared/companion-requests';
import { windowDialogs } from '../panel/shared/dialogs';
import { WorkerPanel } from '../panel/worker-panel';
import { buildDesk, buildEnvironment, removeDesk, type EnvironmentLists } from '../world/environment';
import { fitRoom } from '../world/room';
import { roomExtentFor } from '../core/workstations/room-extent';
import { releasePointerOnLeave } from '../world/pick-actions';
import { buildWorkstationCreatorPreview } from '../world/preview-scenes';
import { createOfficeScene } from '../world/scene-factory';
import { setWorkstationHighlight } from '../world/workstation-highlight';
import { applySavedLayout } from '../world/studio/saved-layout';
import { StudioHost } from './studio-host';
import { AdaptiveResolution } from './adaptive-resolution';
import { browserSettings } from './browser-settings';
import { CaptureService } from './capture/capture-service';
import { browserCaptureEnvironment } from './capture/scene-capture';
import type { CompanionAccess } from './companion-access';
import { registerLabelProjection } from './label-projection';
import { FigureTags } from './figure-tags';
import { managedStateLoader, officeRoster } from './managed-office-sync';
import { createOfficeCallbacks, type OfficeCallbacks } from './office-callbacks';
import { officeFigureFactory, type OfficeWorkerRegistry } from './office-figures';
import { babylonPreviews, officeHubPreview } from './overview-previews';
import { PageRegions } from './page-regions';
import { pageTemplate } from './page-template';
import { drawOnInput, OnDemandRenderLoop } from '../world/on-demand-render-loop';
import { pictureChanged } from '../world/picture-changes';
import { followWindowSize, renderSceneOnce } from './render-loop';
import { installDesktopNotifications } from './desktop-notifications';
import { showStartupNotices } from './startup-notices';
import { CompanionBanner } from './companion-banner';
import { loadDefaultWorkspace } from '../panel/composer/default-workspace';
import { showShellVersion } from './version-display';

/** Everything `start()` wires, for the composition's own users (benchmarks, embedding pages). */
export interface OfficeApp {
  engine: AbstractEngine;
  scene: Scene;
  camera: ArcRotateCamera;
  resolution: AdaptiveResolution;
  /** Draws when the picture changes; `request()` is how the view says it did. */
  renderLoop: OnDemandRenderLoop;
  bus: EventBus;
  settings: Settings;
  capture: CaptureService;
  workstations: WorkstationRegistry;
  environment: EnvironmentLists;
  workers: OfficeWorkerRegistry;
  tags: FigureTags;
  lanes: LaneProfileTable;
  tasks: TaskStore;
  toolOperator: ToolOperator;
  scheduler: TaskScheduler;
  projects: ProjectStore;
  loops: LoopEngine;
  officeEvents: OfficeEventStreamClient;
  callbacks: OfficeCallbacks;
  panel: WorkerPanel;
  studio: StudioHost;
  managedOffice: ManagedStateSync;
}

export interface AppControllerOptions {
  /** The element the page is laid out in. */
  root: HTMLElement;
  /** Where the office keeps its settings; the page's local storage when not given. */
  settings?: Settings;
  /** How the page reaches its companion (set up at load, before anything requests). */
  companion: CompanionAccess;
}

function requireElement<T extends HTMLElement>(root: HTMLElement, id: string): T {
  const element = root.querySelector<T>(`#${id}`);
  if (!element) throw new Error(`Page region ${id} is missing`);
  return element;
}

/**
 * The office view's composition root: lays out the page, creates every
 * component once in dependency order, wires them through the bus and the
 * panel's callbacks, and runs the render loop.
 */
export class AppController {
  private app?: OfficeApp;
  private readonly root: HTMLElement;
  private readonly settings: Settings;
  private readonly companion: CompanionAccess;

  constructor(options: AppControllerOptions) {
    this.root = options.root;
    this.settings = options.settings ?? browserSettings();
    this.companion = options.companion;
  }

  template(): string {
    return pageTemplate();
  }

  showVersion(): Promise<void> {
    return showShellVersion(this.root.querySelector<HTMLElement>(`#${PageRegions.versionBadge}`));
  }

  start(): OfficeApp {
    if (this.app) return this.app;
    const { root, settings } = this;

    root.innerHTML = this.template();
    void this.showVersion();

    const canvas = requireElement<HTMLCanvasElement>(root, PageRegions.canvas);
    const overlay = requireElement<HTMLElement>(root, PageRegions.worldOverlay);
    const { engine, scene, camera } = createOfficeScene(canvas);
    releasePointerOnLeave(scene, canvas);
    const resolution = new AdaptiveResolution({ scene });
    resolution.restart();
    window.addEventListener('resize', () => resolution.restart());
    // While the studio is open the office draws every frame: its gizmos answer the pointer as it passes.
    const renderLoop = new OnDemandRenderLoop({ engine, scene, drawContinuously: () => studio.isOpen() });

    // A hidden window gets no animation frames, so a capture may draw the scene itself.
    // A capture keeps the office drawing: a recording of a still office needs its frames too.
    const capture = new CaptureService(canvas, {
      environment: browserCaptureEnvironment({ render: () => renderSceneOnce(engine, scene) }),
      holdFullResolution: () => {
        const releaseResolution = resolution.holdFullResolution();
        const releaseLoop = renderLoop.hold();
        return () => {
          releaseResolution();
          releaseLoop();
        };
      },
    });
    capture.start();

    const bus = new EventBus();
    const workstations = new WorkstationRegistry({ settings });
    const environment = buildEnvironment(scene, workstations.getAll(), overlay, (w) =>
      bus.emit('WORKSTATION_SELECTED', w.id),
    );

    const workers: OfficeWorkerRegistry = new WorkerRegistry({
      definitions: builtinWorkerDefinitions(),
      bus,
      figures: officeFigureFactory(scene),
      settings,
    });
    // The room grows with what stands in it: every desk, its interaction point and every figure's start.
    const refitRoom = () =>
      fitRoom(
        scene,
        roomExtentFor([
          ...workstations.getAll().flatMap((w) => [w.position, w.interactionPoint]),
          ...workers.getAll().flatMap((c) => (workers.getDefinition(c.id)?.startPosition ? [workers.getDefinition(c.id)!.startPosition] : [])),
        ]),
      );
    refitRoom();
    bus.on('WORKER_ADDED', refitRoom);
    bus.on('WORKER_REMOVED', refitRoom);
    const lanes = new LaneProfileTable({ settings });
    lanes.hydrateMissing(workers.getAll().map((c) => c.record));
    const tasks = new TaskStore({ bus, settings });

    // Registered first, so the highlight is right before the panel hears of the selection.
    // While the studio edits the office, clicks on desks and figures select them there instead.
    let panel: WorkerPanel | undefined;
    bus.on('WORKSTATION_SELECTED', (id) => studio.isOpen() || setWorkstationHighlight(scene, id));
    bus.on('WORKER_SELECTED', () => studio.isOpen() || setWorkstationHighlight(scene, null));
    // What the bus reports of workers and desks shows in the picture (tags, glows, walks).
    for (const event of ['WORKER_SELECTED', 'WORKSTATION_SELECTED', 'WORKER_STATUS_CHANGED', 'WORKER_STARTED_MOVING', 'WORKER_REACHED_DESTINATION'] as const) {
      bus.on(event, () => renderLoop.request());
    }

    const adapters = new AdapterRegistry();
    adapters.register(new CodexAdapter());
    const toolOperator = new ToolOperator(adapters, bus);
    const projects = new ProjectStore();
    const scheduler = new TaskScheduler({ workers, tasks, workstations, toolOperator, bus, projects });
    // Loop tasks are ordinary tasks: the scheduler picks their worker by task type.
    const loops = new LoopEngine({ bus, settings, companionAnswers: companionAnswers() });
    loops.connect((title, description, taskType, workspacePath, options) =>
      scheduler.createTask(title, description, taskType, workspacePath, undefined, undefined, undefined, options),
    );
    // Run changes are written a moment after they happen; one last time when the page goes.
    window.addEventListener('pagehide', () => {
      // A running task's stream closes with the page: it is stored as failed, saying so.
      scheduler.abandonRunning();
      loops.flush();
    });
    const tags = new FigureTags({ scene, overlay, workers: () => workers.getAll() });
    const callbacks = createOfficeCallbacks({
      bus,
      lists: environment,
      workers,
      tags,
      scheduler,
      workstations: {
        registry: workstations,
        build: (record) => {
          const built = buildDesk(scene, record, overlay, (w) => bus.emit('WORKSTATION_SELECTED', w.id));
          refitRoom();
          return built;
        },
      },
    });

    const studio: StudioHost = new StudioHost({
      scene,
      engine,
      camera,
      canvas,
      workers,
      workstations,
      settings,
      notify: (message, tone) => panel?.notify(message, tone),
      requestRender: () => panel?.renders.request(),
      debugView: { enabled: () => panel?.state.diagnosticsEnabled ?? false, apply: (on) => callbacks.onDebug(on) },
    });
    // The saved layout is in place before the first frame and the panel's first render.
    applySavedLayout({ scene, workers, workstations, settings, restoreDecor: (id, entry) => studio.restoreDecor(id, entry) });

    const officeEvents = new OfficeEventStreamClient({
      workers,
      tasks,
      workstations,
      bus,
      openStream: (path) => this.companion.openStream(path),
    });

    const codexUsage = new CodexUsagePoll({ onChange: () => panel?.refreshAfterOfficeChange() });
    const codex = new CodexSignIn({ changed: () => panel?.refreshAfterOfficeChange() });
    void codex.refresh();
    panel = new WorkerPanel({
      root,
      briefRefusal: () => codex.refusal(),
      workers,
      tasks,
      workstations,
      lanes,
      bus,
      settings,
      engine,
      canvas,
      previews: babylonPreviews(workers, workstations),
      onTask: callbacks.onTask,
      onDebug: callbacks.onDebug,
      taskControl: scheduler,
      hub: (services) =>
        new OfficeHub({
          ...services,
          root,
          workers,
          workstations,
          lanes,
          bus,
          settings,
          dialogs: windowDialogs(window),
          folders: { pick: pickWorkspaceFolder, open: openWorkspaceFolder },
          officePreview: officeHubPreview(workers, workstations),
          workstationPreview: buildWorkstationCreatorPreview,
          createWorkstation: callbacks.onCreateWorkstation,
          studioTab: studio,
          // The command center's bindings drive the studio.
          studio: () => studio,
          // The sync is built after the panel; until then no runtime is known.
          runtimeConnections: () => this.app?.managedOffice.runtimeConnections ?? [],
          codexRateLimits: () => codexUsage.latest,
          codex,
        }),
      loops,
      approve: (executionId, approvalId, approved) => {
        // Approvals of scheduled tasks go through the operator that tracks them;
        // those of companion-started turns straight to the companion.
        const tracked = toolOperator
          .getPendingApprovals()
          .some((p) => p.executionId === executionId && p.approvalId === approvalId);
        return tracked
          ? toolOperator.answerApproval(executionId, approvalId, approved)
          : postApproval(executionId, approvalId, approved);
      },
    });

    // Workers and workstations that command plans (Codex through the MCP tools, say) added to the office.
    const managedOffice = new ManagedStateSync({
      load: managedStateLoader(),
      roster: officeRoster(workers),
      workers,
      lanes,
      workstations,
      settings,
      bus,
      onWorkstationCreated: (record) => {
        const built = buildDesk(scene, record, overlay, (w) => bus.emit('WORKSTATION_SELECTED', w.id));
        environment.markers.push(...built.markers);
        environment.labels.push(...built.labels);
        refitRoom();
      },
      onWorkstationRemoved: (record) => {
        removeDesk(scene, record.id, environment);
        refitRoom();
      },
      refresh: () => panel.refreshAfterOfficeChange(),
      onRuntimesChanged: () => panel.refreshAfterOfficeChange(),
    });
    managedOffice.start();
    codexUsage.start();
    // Codex tells the account's windows with each turn.
    bus.on('TASK_COMPLETED', () => void codexUsage.refresh());
    installDesktopNotifications({
      bus,
      settings,
      workers,
      tasks,
      loops,
      approvalWorkerIds: () => panel.approvals.workerIds(),
      showWorker: (id) => panel.showWorker(id),
    });

    // The panel covers part of the canvas: the office is framed in the part it leaves free.
    trackFreeView({
      canvas,
      panel: root.querySelector<HTMLElement>(`#${PageRegions.workerPanel}`),
      topBar: root.querySelector<HTMLElement>(`#${PageRegions.topBar}`),
      apply: (view, aspect) => {
        frameOfficeIn(camera, view, aspect);
        pictureChanged(scene);
      },
    });
    registerLabelProjection(scene, () => workstations.getAll(), environment.labels, tags);
    followWindowSize(engine);
    drawOnInput(renderLoop, canvas);
    renderLoop.start();
    // The panel listens by now, so each notice becomes a toast.
    void showStartupNotices({ bus });
    void loadDefaultWorkspace();
    new CompanionBanner({ document }).start();

    this.app = {
      engine,
      scene,
      camera,
      resolution,
      renderLoop,
      bus,
      settings,
      capture,
      workstations,
      environment,
      workers,
      tags,
      lanes,
      tasks,
      toolOperator,
      scheduler,
      projects,
      loops,
      officeEvents,
      callbacks,
      panel,
      studio,
      managedOffice,
    };
    return this.app;
  }
}
