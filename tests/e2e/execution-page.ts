// Browser entry for the execution end-to-end test: the office's real work engine
// (task store, scheduler, tool operator, Codex adapter, office event stream client,
// capture service) wired as the office wires it, minus the 3D scene. Figures are
// stand-ins whose walks end after a few milliseconds.
import { CaptureService } from '../../office/app/capture/capture-service';
import { installCompanionAccess } from '../../office/app/companion-access';
import { EventBus } from '../../office/core/event-bus';
import type { BusEventName } from '../../office/core/events';
import { AdapterRegistry } from '../../office/core/execution/adapter-registry';
import { CodexAdapter } from '../../office/core/execution/codex-adapter';
import { ToolOperator } from '../../office/core/execution/tool-operator';
import { OfficeEventStreamClient } from '../../office/core/office-events/office-event-stream-client';
import { builtinWorkerDefinitions } from '../../office/core/roster/builtin-workers';
import { WorkerRegistry } from '../../office/core/roster/worker-registry';
import { Settings } from '../../office/core/settings';
import { TaskScheduler } from '../../office/core/tasks/task-scheduler';
import { TaskStore } from '../../office/core/tasks/task-store';
import type { TaskType } from '../../office/core/types';
import { WorkstationRegistry } from '../../office/core/workstations/workstation-registry';

// As the office does at load: the secret from the address, on every companion request.
const companion = installCompanionAccess();
const bus = new EventBus();
const log: { name: string; payload: unknown }[] = [];
const names: BusEventName[] = [
  'TASK_ASSIGNED', 'TASK_STARTED', 'TASK_COMPLETED', 'TASK_FAILED', 'WORKER_SELECTED', 'WORKER_STATUS_CHANGED',
  'WORKER_EXECUTION_STARTED', 'TOOL_EXECUTION_STARTED', 'TOOL_EXECUTION_PROGRESS', 'WORKER_TOOL_STARTED',
  'WORKER_TOOL_COMPLETED', 'WORKER_APPROVAL_REQUIRED', 'ARTIFACT_CREATED', 'TOOL_EXECUTION_COMPLETED',
  'WORKER_EXECUTION_COMPLETED', 'TOOL_RESULT', 'WORKER_OUTPUT_RECEIVED', 'NOTIFY',
];
for (const name of names) {
  bus.on(name, (payload: unknown) => log.push({ name, payload: JSON.parse(JSON.stringify(payload ?? null)) }));
}

const noop = () => {};
const settings = new Settings(localStorage);
const workers = new WorkerRegistry({
  definitions: builtinWorkerDefinitions(),
  bus,
  settings,
  figures: {
    createFigure: () => ({
      setTask: noop, setPosition: noop, setSelected: noop, setDisplayName: noop, setDebugMode: noop,
      updateStatus: noop, setFaceOverlay: noop, setFaceOverlayTransform: noop, dispose: noop,
    }),
    createMovement: () => ({
      moveTo: () => new Promise<void>((resolve) => setTimeout(resolve, 20)),
      getTarget: () => undefined,
      dispose: noop,
    }),
  },
});
const workstations = new WorkstationRegistry({ settings });
const tasks = new TaskStore({ bus, settings });
const adapters = new AdapterRegistry();
adapters.register(new CodexAdapter());
const toolOperator = new ToolOperator(adapters, bus);
const scheduler = new TaskScheduler({ workers, tasks, workstations, toolOperator, bus });
new OfficeEventStreamClient({
  workers,
  tasks,
  workstations,
  bus,
  openStream: (path) => companion.openStream(path),
});

// A small animated canvas stands in for the office scene.
const canvas = document.createElement('canvas');
canvas.width = 320;
canvas.height = 200;
document.body.append(canvas);
const ctx = canvas.getContext('2d')!;
const draw = (t: number) => {
  ctx.fillStyle = '#F7F3EC';
  ctx.fillRect(0, 0, 320, 200);
  ctx.fillStyle = '#6C8CFF';
  ctx.fillRect(40 + ((t / 10) % 200), 60, 60, 80);
  requestAnimationFrame(draw);
};
requestAnimationFrame(draw);
new CaptureService(canvas).start();

function settled(taskId: string): Promise<void> {
  return new Promise((resolve) => {
    const check = () => {
      const task = tasks.getById(taskId);
      if (task && (task.status === 'completed' || task.status === 'failed')) resolve();
      else setTimeout(check, 20);
    };
    check();
  });
}

// Where each task's events begin in the log; the test runs one task at a time.
const logStart = new Map<string, number>();

const api = {
  start(title: string, description: string, type: TaskType, workspacePath?: string, workerId?: string): string {
    const from = log.length;
    const id = scheduler.createTask(title, description, type, workspacePath, workerId).id;
    logStart.set(id, from);
    return id;
  },
  async finish(taskId: string) {
    await settled(taskId);
    const task = tasks.getById(taskId)!;
    const worker = workers.getById(task.assignedWorkerId!)!.record;
    return {
      task: JSON.parse(JSON.stringify(task)),
      worker: JSON.parse(JSON.stringify(worker)),
      log: log.slice(logStart.get(taskId) ?? 0),
    };
  },
  pendingApproval: (workerId: string) => toolOperator.getPendingApproval(workerId) ?? null,
  answer: (executionId: string, approvalId: string, approved: boolean) =>
    toolOperator.answerApproval(executionId, approvalId, approved),
  tasks: () => JSON.parse(JSON.stringify(tasks.getAll())),
  worker: (id: string) => JSON.parse(JSON.stringify(workers.getById(id)!.record)),
  log: () => log,
};
(globalThis as unknown as { executionTest: typeof api }).executionTest = api;
