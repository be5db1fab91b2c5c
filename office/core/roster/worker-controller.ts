import type { EventBus } from '../event-bus';
import type { Vec3, WorkerRecord, WorkerStatus } from '../types';
import type { MovementPort, WorkerFigurePort } from './figure-port';

export const MAX_ACTIVITY_LOG = 12;

export interface WorkerControllerOptions<Figure, Movement> {
  record: WorkerRecord;
  figure: Figure;
  movement: Movement;
  bus: EventBus;
}

/** The one way other components change a worker: its record, its figure and its walk stay in step. */
export class WorkerController<
  Figure extends WorkerFigurePort = WorkerFigurePort,
  Movement extends MovementPort = MovementPort,
> {
  readonly record: WorkerRecord;
  readonly figure: Figure;
  readonly movement: Movement;
  private readonly bus: EventBus;

  constructor(options: WorkerControllerOptions<Figure, Movement>) {
    this.record = options.record;
    this.figure = options.figure;
    this.movement = options.movement;
    this.bus = options.bus;
  }

  get id(): string {
    return this.record.id;
  }

  setStatus(status: WorkerStatus): void {
    this.record.status = status;
    this.figure.updateStatus(status);
    this.bus.emit('WORKER_STATUS_CHANGED', { worker: this.record, status });
  }

  /** Walks to the point; completes on arrival or when a later walk replaces this one. */
  async moveTo(point: Vec3): Promise<void> {
    this.setStatus('walking');
    this.bus.emit('WORKER_STARTED_MOVING', this.record.id);
    await this.movement.moveTo(point);
    this.bus.emit('WORKER_REACHED_DESTINATION', this.record.id);
  }

  /** Shows the task title on the figure's card (or clears it). */
  setTask(title?: string | null): void {
    this.figure.setTask(title ?? null);
  }

  /** Records what the worker does now; the log keeps only the latest entries. */
  logActivity(message: string, timestamp: number = Date.now()): void {
    this.record.activity = message;
    this.record.activityLog.push({ timestamp, message });
    if (this.record.activityLog.length > MAX_ACTIVITY_LOG) {
      this.record.activityLog.splice(0, this.record.activityLog.length - MAX_ACTIVITY_LOG);
    }
  }
}
