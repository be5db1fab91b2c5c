// Test support: a real bus, roster, workstation registry and task store, with
// figures and walks replaced by recorders (no scene is needed to schedule work).
import type { ExecutionEvent } from '@tellaro/protocol/execution-events';
import { WorkstationRegistry } from '../core/workstations/workstation-registry';
import { EventBus } from '../core/event-bus';
import type { BusEventName, BusEvents } from '../core/events';
import type { ExecutionAdapter, ExecutionRequest } from '../core/execution/execution-types';
import { builtinWorkerDefinitions } from '../core/roster/builtin-workers';
import type { MovementPort, WorkerFigurePort } from '../core/roster/figure-port';
import { WorkerRegistry } from '../core/roster/worker-registry';
import type { Vec3 } from '../core/types';
import { TaskStore } from '../core/tasks/task-store';
import { Settings } from '../core/settings';

export interface RecordingFigure extends WorkerFigurePort {
  name: string;
  taskLine: string | null;
}

export interface Walk {
  /** The walking figure's display name. */
  who: string;
  point: Vec3;
  arrive(): void;
}

const RECORDED: BusEventName[] = [
  'WORKER_SELECTED',
  'WORKER_STATUS_CHANGED',
  'TASK_CREATED',
  'TASK_ASSIGNED',
  'TASK_STARTED',
  'TASK_COMPLETED',
  'TASK_FAILED',
  'WORKER_EXECUTION_STARTED',
  'TOOL_EXECUTION_STARTED',
  'TOOL_EXECUTION_PROGRESS',
  'WORKER_TOOL_STARTED',
  'WORKER_TOOL_COMPLETED',
  'WORKER_APPROVAL_REQUIRED',
  'ARTIFACT_CREATED',
  'TOOL_EXECUTION_COMPLETED',
  'WORKER_EXECUTION_COMPLETED',
  'TOOL_RESULT',
  'WORKER_OUTPUT_RECEIVED',
  'NOTIFY',
];

export function officeFixture() {
  const bus = new EventBus();
  const log: { name: BusEventName; payload: unknown }[] = [];
  for (const name of RECORDED) bus.on(name, (payload: unknown) => log.push({ name, payload }));

  const walks: Walk[] = [];
  const figures = new Map<string, RecordingFigure>();
  const settings = new Settings(localStorage);
  const workers = new WorkerRegistry({
    definitions: builtinWorkerDefinitions(),
    bus,
    settings,
    figures: {
      createFigure(options): RecordingFigure {
        const figure: RecordingFigure = {
          name: options.displayName,
          taskLine: null,
          setTask(text) {
            figure.taskLine = text ? text.slice(0, 28) : null;
          },
          setPosition() {},
          setSelected() {},
          setDisplayName() {},
          setDebugMode() {},
          updateStatus() {},
          setFaceOverlay() {},
          setFaceOverlayTransform() {},
          dispose() {},
        };
        figures.set(options.displayName, figure);
        return figure;
      },
      createMovement(figure): MovementPort {
        return {
          moveTo(point) {
            return new Promise<void>((resolve) => walks.push({ who: figure.name, point: { ...point }, arrive: resolve }));
          },
          getTarget: () => undefined,
          dispose() {},
        };
      },
    },
  });
  const workstations = new WorkstationRegistry({ settings });
  const tasks = new TaskStore({ bus, settings });

  return {
    bus,
    settings,
    log,
    walks,
    workers,
    workstations,
    tasks,
    worker: (id: string) => workers.getById(id)!,
    figure: (name: string) => figures.get(name)!,
    events<K extends BusEventName>(name: K): BusEvents[K][] {
      return log.filter((e) => e.name === name).map((e) => e.payload as BusEvents[K]);
    },
    names: () => log.map((e) => e.name),
    statuses: (workerId: string) =>
      log
        .filter((e) => e.name === 'WORKER_STATUS_CHANGED')
        .map((e) => e.payload as BusEvents['WORKER_STATUS_CHANGED'])
        .filter((p) => p.worker.id === workerId)
        .map((p) => p.status),
  };
}

type WithoutExecutionId<E> = E extends unknown ? Omit<E, 'executionId'> : never;

/** An execution event as a test scripts it; the scripted adapter stamps the run's id on it. */
export type ScriptedEvent = WithoutExecutionId<ExecutionEvent>;

/** An adapter that plays a script per request; the script may await anything the test controls. */
export function scriptedAdapter(
  script: (request: ExecutionRequest) => AsyncIterable<ScriptedEvent>,
  capabilities: readonly string[] = ['web.search', 'repo.modify', 'content.create', 'design.create', 'project.create'],
) {
  const requests: ExecutionRequest[] = [];
  const approvals: [string, string, boolean][] = [];
  const adapter: ExecutionAdapter = {
    id: 'codex-local',
    name: 'Codex',
    capabilities,
    execute(request) {
      requests.push(request);
      return stamped(script(request), request.executionId);
    },
    async approve(executionId, approvalId, approved) {
      approvals.push([executionId, approvalId, approved]);
    },
  };
  return { adapter, requests, approvals };
}

async function* stamped(script: AsyncIterable<ScriptedEvent>, executionId: string): AsyncGenerator<ExecutionEvent> {
  for await (const event of script) yield { ...event, executionId };
}

export async function* events(...list: ScriptedEvent[]): AsyncGenerator<ScriptedEvent> {
  for (const e of list) yield e;
}

export function deferred<T = void>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}
