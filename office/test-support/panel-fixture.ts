// Test support: a real page skeleton, bus, roster, lanes, workstations and task
// store around a WorkerPanel; figures, previews, frames and prompts are scripted.
import { pageTemplate } from '../app/page-template';
import { EventBus } from '../core/event-bus';
import { LaneProfileTable } from '../core/lanes/lane-profile-table';
import { LoopEngine } from '../core/loops/loop-engine';
import { builtinWorkerDefinitions } from '../core/roster/builtin-workers';
import type { WorkerFigurePort } from '../core/roster/figure-port';
import { WorkerRegistry } from '../core/roster/worker-registry';
import { Settings, type KeyValueStore } from '../core/settings';
import { TaskScheduler } from '../core/tasks/task-scheduler';
import { TaskStore } from '../core/tasks/task-store';
import type { ToolOperator } from '../core/execution/tool-operator';
import type { InboxItem, TaskType, Vec3 } from '../core/types';
import { WorkstationRegistry } from '../core/workstations/workstation-registry';
import type { LivePreview } from '../panel/overview/preview-host';
import { WorkerPanel, type WorkerPanelOptions } from '../panel/worker-panel';
import { quietFigure, quietMovement } from './quiet-figure';
import { OfficeHub, type OfficeHubOptions } from '../hub/office-hub';
import { fakeTunnelCompanion } from './fake-tunnel-companion';

export interface OnTaskCall {
  title: string;
  description: string;
  taskType: TaskType;
  workspacePath?: string;
  workerId?: string;
  contextItems?: InboxItem[];
  requiredCapability?: string;
}

/** The panel of the last fixture: a new fixture takes over the page, so the old panel is disposed. */
let previousPanel: WorkerPanel | undefined;

/**
 * `toolOperator`, when given, puts a real scheduler behind the panel: tasks
 * briefed in the panel are queued and run through it, and can be stopped.
 * `store` replaces the page's storage under the settings.
 */
export function panelFixture(
  opts: {
    fps?: number;
    toolOperator?: Pick<ToolOperator, 'execute'>;
    store?: KeyValueStore;
    /** Puts the office hub in the panel, with these of its options. */
    hub?: Pick<OfficeHubOptions, 'api' | 'poll'> &
      Partial<Pick<OfficeHubOptions, 'folders' | 'runtimeConnections' | 'tunnelApi' | 'studio' | 'studioTab' | 'sendOfficeCommands' | 'clipboard' | 'createWorkstation'>>;
    sendOfficeCommands?: WorkerPanelOptions['sendOfficeCommands'];
  } = {},
) {
  previousPanel?.dispose();
  document.body.innerHTML = '<div id="app"></div>';
  const root = document.getElementById('app')!;
  root.innerHTML = pageTemplate();

  const settings = new Settings(opts.store ?? localStorage);
  const bus = new EventBus();
  const selected: string[] = [];
  const targets = new Map<string, Vec3 | undefined>();
  const workers = new WorkerRegistry({
    definitions: builtinWorkerDefinitions(),
    bus,
    settings,
    figures: {
      createFigure(figure): WorkerFigurePort {
        return quietFigure({
          setSelected: (on) => {
            if (on) selected.push(figure.displayName);
          },
        });
      },
      createMovement: quietMovement,
    },
  });
  const workstations = new WorkstationRegistry({ settings });
  const tasks = new TaskStore({ bus, settings });
  const lanes = new LaneProfileTable({ settings });
  const scheduler = opts.toolOperator
    ? new TaskScheduler({ workers, tasks, workstations, toolOperator: opts.toolOperator, bus })
    : undefined;

  const frames = new Map<number, () => void>();
  let nextFrame = 0;
  /** Answers to the next prompts; a function answers from the prompt's prefilled text. */
  const prompts: (string | null | ((prefill: string | undefined) => string | null))[] = [];
  const confirms: boolean[] = [];
  const asked: string[] = [];
  const onTaskCalls: OnTaskCall[] = [];
  const debugCalls: boolean[] = [];
  const approvals: { executionId: string; approvalId: string; approved: boolean }[] = [];
  const previews = { built: 0, disposed: 0, updated: 0, live: 0 };
  const fakePreview = (): LivePreview => {
    previews.built++;
    previews.live++;
    return {
      update: () => previews.updated++,
      resize: () => {},
      dispose: () => {
        previews.disposed++;
        previews.live--;
      },
    };
  };
  let approveFails: string | null = null;
  const dialogs = {
    prompt: (message: string, prefill?: string) => {
      asked.push(message);
      const answer = prompts.length ? prompts.shift()! : null;
      return typeof answer === 'function' ? answer(prefill) : answer;
    },
    confirm: (message: string) => {
      asked.push(message);
      return confirms.length ? confirms.shift()! : false;
    },
  };

  /** The scheduler's createTask when there is one; otherwise the task is only recorded as assigned. */
  const createTask = (...args: Parameters<TaskScheduler['createTask']>) => {
    if (scheduler) return scheduler.createTask(...args);
    const [title, description, taskType, workspacePath, workerId, contextItems, , options] = args;
    const task = tasks.create(title, description, taskType, workspacePath, contextItems);
    if (options?.resultFormat) task.resultFormat = options.resultFormat;
    task.assignedWorkerId = workerId;
    task.status = 'assigned';
    tasks.update(task);
    return task;
  };
  const loops = new LoopEngine({ bus, settings });
  loops.connect((title, description, taskType, workspacePath, options) =>
    createTask(title, description, taskType, workspacePath, undefined, undefined, undefined, options),
  );

  const panel = new WorkerPanel({
    root,
    workers,
    tasks,
    workstations,
    lanes,
    bus,
    settings,
    engine: { getFps: () => opts.fps ?? 60 },
    canvas: root.querySelector<HTMLElement>('#office-canvas'),
    previews: { worker: fakePreview, workstation: fakePreview },
    onTask: (title, description, taskType, workspacePath, workerId, contextItems, requiredCapability) => {
      onTaskCalls.push({ title, description, taskType, workspacePath, workerId, contextItems, requiredCapability });
      return createTask(title, description, taskType, workspacePath, workerId, contextItems, requiredCapability);
    },
    loops,
    onDebug: (enabled) => debugCalls.push(enabled),
    taskControl: scheduler,
    approve: async (executionId, approvalId, approved) => {
      if (approveFails) throw new Error(approveFails);
      approvals.push({ executionId, approvalId, approved });
    },
    requestFrame: (cb) => {
      frames.set(++nextFrame, cb);
      return nextFrame;
    },
    cancelFrame: (handle) => frames.delete(handle),
    sendOfficeCommands: opts.sendOfficeCommands,
    retryWait: async () => {},
    dialogs,
    hub: opts.hub
      ? (services) =>
          new OfficeHub({
            ...services,
            root,
            workers,
            workstations,
            lanes,
            bus,
            settings,
            dialogs,
            folders: opts.hub!.folders ?? { pick: async () => undefined, open: async () => {} },
            officePreview: fakePreview,
            // The page's fetch reaches no companion here.
            tunnelApi: fakeTunnelCompanion().api,
            workstationPreview: fakePreview,
            createWorkstation: (record) => workstations.add(record),
            sendOfficeCommands: () => {},
            ...opts.hub,
          })
      : undefined,
  });
  previousPanel = panel;

  previousPanel = panel;
  const panelEl = root.querySelector<HTMLElement>('#worker-panel')!;
  return {
    root,
    panelEl,
    panel,
    bus,
    settings,
    workers,
    workstations,
    tasks,
    scheduler,
    loops,
    lanes,
    selected,
    targets,
    prompts,
    confirms,
    asked,
    onTaskCalls,
    debugCalls,
    approvals,
    previews,
    failApprovals: (message: string | null) => {
      approveFails = message;
    },
    /** Runs the animation frames asked for so far. */
    flushFrames() {
      const pending = [...frames.values()];
      frames.clear();
      for (const cb of pending) cb();
    },
    get pendingFrames() {
      return frames.size;
    },
    /** The panel's own state, for what the page does not show. */
    state: () => panel.state,
    $: <T extends Element = HTMLElement>(selector: string) => root.querySelector<T>(selector),
    $$: <T extends Element = HTMLElement>(selector: string) => [...root.querySelectorAll<T>(selector)],
    click(selector: string) {
      const el = root.querySelector<HTMLElement>(selector);
      if (!el) throw new Error(`no element ${selector}`);
      el.click();
    },
    /** The work history's Forward button of the task (the task's worker must be selected). */
    forward(taskId: string) {
      this.click(`[data-action="forward-task"][data-task="${taskId}"]`);
    },
    /** Opens the task's result from its work history card (the task's worker must be selected). */
    openResult(taskId: string) {
      this.click(`[data-action="task-card"][data-task="${taskId}"]`);
    },
    toasts: () => [...root.querySelectorAll('#toast-container .toast')].map((t) => t.textContent),
    select(workerId: string) {
      bus.emit('WORKER_SELECTED', workerId);
    },
    visibleSections: () =>
      [...panelEl.querySelectorAll<HTMLElement>('[data-view-section]')].filter((s) => !s.hidden).map((s) => s.dataset.viewSection),
  };
}
