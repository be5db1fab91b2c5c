// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from 'vitest';
import { AdapterRegistry } from '../execution/adapter-registry';
import { ToolOperator } from '../execution/tool-operator';
import { TaskScheduler } from '../tasks/task-scheduler';
import { events, officeFixture, scriptedAdapter } from '../../test-support/office-fixture';
import { ProjectStore } from './project-store';

beforeEach(() => localStorage.clear());

describe('ProjectStore', () => {
  it('starts a project as planning, activates it with its first task, and ignores repeats and unknown projects', () => {
    const store = new ProjectStore();
    const project = store.create('Launch', 'Ship it');
    expect(project).toMatchObject({ title: 'Launch', status: 'planning', taskIds: [], ownerWorkerId: 'jordan' });
    store.addTask(project.id, 't1');
    store.addTask(project.id, 't1');
    store.addTask('unknown', 't2');
    expect(store.getById(project.id)).toMatchObject({ status: 'active', taskIds: ['t1'] });
    expect(store.getAll()).toHaveLength(1);
  });

  it('the scheduler records a project for a project-type task only, and the stored task carries its id', () => {
    const office = officeFixture();
    const adapters = new AdapterRegistry();
    adapters.register(scriptedAdapter(() => events({ type: 'result', message: 'done' })).adapter);
    const projects = new ProjectStore();
    const scheduler = new TaskScheduler({
      workers: office.workers,
      tasks: office.tasks,
      workstations: office.workstations,
      toolOperator: new ToolOperator(adapters, office.bus),
      bus: office.bus,
      projects,
    });
    const plan = scheduler.createTask('Plan', 'Plan the launch', 'project');
    const research = scheduler.createTask('Read', 'Read up', 'research');
    const [project] = projects.getAll();
    expect(projects.getAll()).toHaveLength(1);
    expect(project).toMatchObject({ title: 'Plan', description: 'Plan the launch', status: 'active', taskIds: [plan.id] });
    expect(plan.projectId).toBe(project.id);
    expect(research.projectId).toBeUndefined();
    expect(office.tasks.getById(plan.id)!.projectId).toBe(project.id);
  });
});
