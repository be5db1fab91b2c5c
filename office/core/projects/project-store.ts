import { newId } from '../tasks/new-id';

export interface Project {
  id: string;
  title: string;
  description: string;
  status: 'planning' | 'active';
  taskIds: string[];
  ownerWorkerId: string;
  createdAt: string;
}

/** The projects behind project-type tasks; kept for the life of the page only. */
export class ProjectStore {
  private readonly projects = new Map<string, Project>();

  create(title: string, description: string, ownerWorkerId = 'jordan'): Project {
    const project: Project = {
      id: newId(),
      title,
      description,
      status: 'planning',
      taskIds: [],
      ownerWorkerId,
      createdAt: new Date().toISOString(),
    };
    this.projects.set(project.id, project);
    return project;
  }

  /** Ignores an unknown project and a task already listed. */
  addTask(projectId: string, taskId: string): void {
    const project = this.projects.get(projectId);
    if (!project || project.taskIds.includes(taskId)) return;
    project.taskIds.push(taskId);
    project.status = 'active';
  }

  getById(projectId: string): Project | undefined {
    return this.projects.get(projectId);
  }

  getAll(): Project[] {
    return [...this.projects.values()];
  }
}
