// @vitest-environment happy-dom
import { ActionManager } from '@babylonjs/core/Actions/actionManager';
import { NullEngine } from '@babylonjs/core/Engines/nullEngine';
import { Matrix, Vector3 } from '@babylonjs/core/Maths/math.vector';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { EventBus } from '../core/event-bus';
import { AdapterRegistry } from '../core/execution/adapter-registry';
import { ToolOperator } from '../core/execution/tool-operator';
import { builtinWorkerDefinitions } from '../core/roster/builtin-workers';
import { WorkerRegistry } from '../core/roster/worker-registry';
import { Settings } from '../core/settings';
import { TaskScheduler } from '../core/tasks/task-scheduler';
import { TaskStore } from '../core/tasks/task-store';
import type { TaskRecord } from '../core/types';
import { WorkstationRegistry } from '../core/workstations/workstation-registry';
import { buildDesk, buildEnvironment, type EnvironmentLists } from '../world/environment';
import { createOfficeScene, type OfficeScene } from '../world/scene-factory';
import { registerLabelProjection } from './label-projection';
import { createOfficeCallbacks, type OfficeCallbacks, type TaskCreator } from './office-callbacks';
import { officeFigureFactory } from './office-figures';

const settings = new Settings(localStorage);

let office: OfficeScene;
let overlay: HTMLElement;
let bus: EventBus;
let workstations: WorkstationRegistry;
let lists: EnvironmentLists;
let workers: WorkerRegistry;
let callbacks: OfficeCallbacks;
let created: unknown[][];
let heard: string[];
let tagModes: boolean[];

/** Records the scheduler's calls; the scheduler itself is tested with the task engine. */
const scheduler: TaskCreator = {
  createTask(...args) {
    created.push(args);
    heard.push('createTask');
    return { id: `task-${created.length}`, title: args[0], type: args[2] } as TaskRecord;
  },
};

const labelOf = (id: string) => lists.labels.find((l) => l.textContent === id)!;
// The labels are placed where a drawn frame has taken the camera (the name cards cannot be drawn without a 2D canvas here).
const frame = () => {
  office.scene.updateTransformMatrix();
  office.scene.onBeforeCameraRenderObservable.notifyObservers(office.scene.activeCamera!);
};

beforeEach(() => {
  localStorage.clear();
  office = createOfficeScene(new NullEngine({ renderWidth: 1280, renderHeight: 720, textureSize: 512, deterministicLockstep: false, lockstepMaxSteps: 1 }));
  overlay = document.createElement('div');
  bus = new EventBus();
  workstations = new WorkstationRegistry({ settings });
  lists = buildEnvironment(office.scene, workstations.getAll(), overlay, (w) => bus.emit('WORKSTATION_SELECTED', w.id));
  workers = new WorkerRegistry({
    definitions: builtinWorkerDefinitions(),
    bus,
    figures: officeFigureFactory(office.scene),
    settings,
  });
  created = [];
  heard = [];
  tagModes = [];
  bus.on('NOTIFY', ({ message, tone }) => heard.push(`NOTIFY ${tone}: ${message}`));
  callbacks = createOfficeCallbacks({
    bus,
    lists,
    workers,
    scheduler,
    tags: { setDebugMode: (on) => tagModes.push(on) },
    workstations: {
      registry: workstations,
      build: (record) => buildDesk(office.scene, record, overlay, (w) => bus.emit('WORKSTATION_SELECTED', w.id)),
    },
  });
  registerLabelProjection(office.scene, () => workstations.getAll(), lists.labels);
});

afterEach(() => office.engine.dispose());

describe('office callbacks', () => {
  it('onTask hands every argument to the scheduler, then announces the task', () => {
    const context = [{ id: 'n1', createdAt: 1, workerId: 'alex', type: 'note', title: 'Note' }];
    const task = callbacks.onTask('Fix Bug: crash', 'brief', 'development', '/repo', 'alex', context, 'code.test');
    expect(created).toEqual([['Fix Bug: crash', 'brief', 'development', '/repo', 'alex', context, 'code.test']]);
    expect(task.id).toBe('task-1');
    expect(heard).toEqual(['createTask', 'NOTIFY info: Task assigned to the team']);
  });

  it('onTask with an unknown worker goes to the default worker of its type, assigned before the toast', () => {
    const tasks = new TaskStore({ bus, settings });
    // No execution adapters: the task is assigned and started, then fails later, off this test's path.
    const toolOperator = new ToolOperator(new AdapterRegistry(), bus);
    const real = new TaskScheduler({ workers, tasks, workstations, toolOperator, bus });
    const wired = createOfficeCallbacks({ bus, lists, workers, scheduler: real });
    bus.on('TASK_ASSIGNED', (task) => heard.push(`TASK_ASSIGNED ${task.assignedWorkerId}`));
    const task = wired.onTask('Find sources', 'about owls', 'research', undefined, 'ghost');
    expect(task.assignedWorkerId).toBe('maya');
    expect(tasks.getById(task.id)).toBe(task);
    expect(heard).toEqual(['TASK_ASSIGNED maya', 'NOTIFY info: Task assigned to the team']);
  });

  it('onDebug shows and hides markers, labels and name cards, the figure tags giving way to the cards', async () => {
    callbacks.onDebug(true);
    expect(lists.markers.every((m) => m.isEnabled())).toBe(true);
    expect(lists.labels.every((l) => !l.hidden)).toBe(true);
    const card = office.scene.getMeshByName('worker-label-Maya')!;
    await vi.waitFor(() => expect(card.isEnabled()).toBe(true)); // once its card is drawn

    callbacks.onDebug(false);
    expect(lists.markers.some((m) => m.isEnabled())).toBe(false);
    expect(lists.labels.every((l) => l.hidden)).toBe(true);
    expect(office.scene.getMeshByName('worker-label-Maya')!.isEnabled()).toBe(false);
    expect(tagModes).toEqual([true, false]);
  });
});

describe('adding a workstation to the running office', () => {
  const record = (id: string, assignedWorkerId?: string) => ({
    id,
    name: 'Ops Bay',
    type: 'meeting',
    templateId: 'meeting',
    purpose: 'Stand-ups',
    color: '#336699',
    assignedWorkerId,
    ...workstations.nextPosition(),
  });

  it('keeps the record, draws its pickable desk in its colour, and its marker and label join the debug view', () => {
    callbacks.onDebug(true);
    callbacks.onCreateWorkstation(record('ops-bay', 'miles'));
    expect(workstations.getById('ops-bay')!.position).toEqual({ x: 0, y: 0, z: 13 });
    expect(JSON.parse(localStorage.getItem('quorvane.custom-workstations')!).map((w: { id: string }) => w.id)).toEqual(['ops-bay']);
    // Miles keeps his own desk too: the record carries the assignment, the assignment map is untouched.
    expect(workstations.getAll().filter((w) => w.assignedWorkerId === 'miles').map((w) => w.id)).toEqual(['it-support-desk', 'ops-bay']);
    expect(localStorage.getItem('quorvane.workstation-assignments')).toBeNull();
    const desk = office.scene.meshes.filter((m) => m.material?.name === 'ops-bay-desk-mat');
    expect(desk.length).toBeGreaterThan(0);
    const selected: string[] = [];
    bus.on('WORKSTATION_SELECTED', (id) => selected.push(id));
    desk[0].actionManager?.processTrigger(ActionManager.OnPickTrigger);
    expect(selected).toEqual(['ops-bay']);
    expect(lists.labels).toHaveLength(workstations.getAll().length);

    // Built hidden, even with the debug view on; the next switch takes them along.
    expect(labelOf('ops-bay').hidden).toBe(true);
    expect(lists.markers.at(-1)!.isEnabled()).toBe(false);
    callbacks.onDebug(true);
    expect(labelOf('ops-bay').hidden).toBe(false);
    expect(lists.markers.at(-1)!.isEnabled()).toBe(true);

    // The label follows its desk like every other.
    frame();
    expect(labelOf('ops-bay').style.transform).toMatch(/^translate\(/);
  });

  it('refuses an id the office already has, drawing nothing', () => {
    const meshes = office.scene.meshes.length;
    expect(() => callbacks.onCreateWorkstation(record('research-desk'))).toThrow(/already exists/);
    expect(office.scene.meshes.length).toBe(meshes);
    expect(lists.labels).toHaveLength(workstations.getAll().length);
  });
});

describe('workstation label projection', () => {
  it('hangs each label over its desk from the next frame, reading the live list', () => {
    frame();
    const camera = office.scene.activeCamera!;
    const project = (x: number, y: number, z: number) =>
      Vector3.Project(new Vector3(x, y, z), Matrix.Identity(), office.scene.getTransformMatrix(), camera.viewport.toGlobal(1280, 720));
    const expected = project(-6, 1.8, -3.7);
    expect(labelOf('research-desk').style.transform).toBe(`translate(${expected.x.toFixed(1)}px, ${expected.y.toFixed(1)}px)`);

    // A desk record that moves is followed on the next frame.
    workstations.getById('research-desk')!.position.z = 0;
    frame();
    const moved = project(-6, 1.8, 0);
    expect(labelOf('research-desk').style.transform).toBe(`translate(${moved.x.toFixed(1)}px, ${moved.y.toFixed(1)}px)`);
  });

});
