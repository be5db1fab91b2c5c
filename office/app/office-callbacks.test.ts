// @vitest-environment happy-dom
import { ActionManager } from '@babylonjs/core/Actions/actionManager';
import { NullEngine } from '@babylonjs/core/Engines/nullEngine';
import { Matrix, Vector3 } from '@babylonjs/core/Maths/math.vector';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { buildEnvironment, type EnvironmentLists } from '../world/environment';
import { createOfficeScene, type OfficeScene } from '../world/scene-factory';
import { WorkstationRegistry } from '../core/workstations/workstation-registry';
import { EventBus } from '../core/event-bus';
import { AdapterRegistry } from '../core/execution/adapter-registry';
import { ToolOperator } from '../core/execution/tool-operator';
import { TaskScheduler } from '../core/tasks/task-scheduler';
import { TaskStore } from '../core/tasks/task-store';
import { registerLabelProjection } from './label-projection';
import { createOfficeCallbacks, type OfficeCallbacks, type TaskCreator } from './office-callbacks';
import { builtinWorkerDefinitions } from '../core/roster/builtin-workers';
import { officeFigureFactory } from './office-figures';
import { WorkerRegistry } from '../core/roster/worker-registry';
import type { TaskRecord, WorkstationRecord } from '../core/types';

let office: OfficeScene;
let overlay: HTMLElement;
let bus: EventBus;
let workstations: WorkstationRegistry;
let lists: EnvironmentLists;
let workers: WorkerRegistry;
let callbacks: OfficeCallbacks;
let created: unknown[][];
let heard: string[];

/** Records the scheduler's calls; the scheduler itself is tested with the task engine. */
const scheduler: TaskCreator = {
  createTask(...args) {
    created.push(args);
    heard.push('createTask');
    return { id: `task-${created.length}`, title: args[0], type: args[2] } as TaskRecord;
  },
};

const labelOf = (id: string) => lists.labels.find((l) => l.textContent === id)!;
const frame = () => office.scene.onBeforeRenderObservable.notifyObservers(office.scene);

beforeEach(() => {
  localStorage.clear();
  office = createOfficeScene(new NullEngine({ renderWidth: 1280, renderHeight: 720, textureSize: 512, deterministicLockstep: false, lockstepMaxSteps: 1 }));
  overlay = document.createElement('div');
  bus = new EventBus();
  workstations = new WorkstationRegistry();
  lists = buildEnvironment(office.scene, workstations.getAll(), overlay, (w) => bus.emit('WORKSTATION_SELECTED', w.id));
  workers = new WorkerRegistry(office.scene, builtinWorkerDefinitions(), bus, officeFigureFactory);
  created = [];
  heard = [];
  bus.on('NOTIFY', ({ message, tone }) => heard.push(`NOTIFY ${tone}: ${message}`));
  callbacks = createOfficeCallbacks({ scene: office.scene, overlay, bus, lists, workstations, workers, scheduler });
  registerLabelProjection(office.scene, () => workstations.getAll(), lists.labels);
});

afterEach(() => office.engine.dispose());

const kiosk: WorkstationRecord = {
  id: 'kiosk',
  name: 'Kiosk',
  type: 'design',
  position: { x: 0, y: 0, z: 13 },
  interactionPoint: { x: 0, y: 0, z: 11.3 },
  color: '#336699',
};

describe('office callbacks', () => {
  it('onTask hands all six arguments to the scheduler, then announces the task', () => {
    const context = [{ id: 'n1', createdAt: 1, workerId: 'alex', type: 'note', title: 'Note' }];
    const task = callbacks.onTask('Fix Bug: crash', 'brief', 'development', '/repo', 'alex', context);
    expect(created).toEqual([['Fix Bug: crash', 'brief', 'development', '/repo', 'alex', context]]);
    expect(task.id).toBe('task-1');
    expect(heard).toEqual(['createTask', 'NOTIFY info: Task assigned to the team']);
  });

  it('onTask with an unknown worker goes to the default worker of its type, assigned before the toast', () => {
    const tasks = new TaskStore(bus);
    // No execution adapters: the task is assigned and started, then fails later, off this test's path.
    const real = new TaskScheduler(workers, tasks, workstations, new ToolOperator(new AdapterRegistry(), bus), bus);
    const wired = createOfficeCallbacks({ scene: office.scene, overlay, bus, lists, workstations, workers, scheduler: real });
    bus.on('TASK_ASSIGNED', (task) => heard.push(`TASK_ASSIGNED ${task.assignedWorkerId}`));
    const task = wired.onTask('Find sources', 'about owls', 'research', undefined, 'ghost');
    expect(task.assignedWorkerId).toBe('maya');
    expect(tasks.getById(task.id)).toBe(task);
    expect(heard).toEqual(['TASK_ASSIGNED maya', 'NOTIFY info: Task assigned to the team']);
  });

  it('submitTask passes only the four loop arguments and announces nothing', () => {
    callbacks.submitTask('Step', 'do it', 'research', '/w');
    expect(created).toEqual([['Step', 'do it', 'research', '/w']]);
    expect(heard).toEqual(['createTask']);
  });

  it('onCreateWorkstation builds a pickable desk whose label joins the projection from the next frame', () => {
    callbacks.onCreateWorkstation(kiosk);
    expect(workstations.getById('kiosk')).toBe(kiosk);
    expect(lists.markers.at(-1)!.name).toBe('debug-kiosk');
    expect(office.scene.getMeshByName('kiosk-leg-1.3')).not.toBeNull();

    frame();
    const camera = office.scene.activeCamera!;
    const expected = Vector3.Project(
      new Vector3(0, 1.8, 13),
      Matrix.Identity(),
      office.scene.getTransformMatrix(),
      camera.viewport.toGlobal(1280, 720),
    );
    expect(labelOf('kiosk').style.transform).toBe(`translate(${expected.x.toFixed(1)}px, ${expected.y.toFixed(1)}px)`);

    const selected: string[] = [];
    bus.on('WORKSTATION_SELECTED', (id) => selected.push(id));
    office.scene.getMeshByName('kiosk-monitor')!.actionManager!.processTrigger(ActionManager.OnPickTrigger);
    expect(selected).toEqual(['kiosk']);
  });

  it('onCreateWorkstation refuses a duplicate id and builds nothing', () => {
    const meshes = office.scene.meshes.length;
    expect(() => callbacks.onCreateWorkstation({ ...kiosk, id: 'research-desk' })).toThrow(
      'Workstation research-desk already exists',
    );
    expect(office.scene.meshes.length).toBe(meshes);
    expect(lists.labels).toHaveLength(7);
  });

  it('onDebug shows and hides markers, labels and name cards; a desk added meanwhile waits for the next switch', () => {
    callbacks.onDebug(true);
    expect(lists.markers.every((m) => m.isEnabled())).toBe(true);
    expect(lists.labels.every((l) => !l.hidden)).toBe(true);
    expect(office.scene.getMeshByName('worker-label-Maya')!.isEnabled()).toBe(true);

    callbacks.onCreateWorkstation(kiosk);
    expect(labelOf('kiosk').hidden).toBe(true);
    callbacks.onDebug(true);
    expect(labelOf('kiosk').hidden).toBe(false);
    expect(lists.markers.at(-1)!.isEnabled()).toBe(true);

    callbacks.onDebug(false);
    expect(lists.markers.some((m) => m.isEnabled())).toBe(false);
    expect(lists.labels.every((l) => l.hidden)).toBe(true);
    expect(office.scene.getMeshByName('worker-label-Maya')!.isEnabled()).toBe(false);
  });
});
