import { PanelRegions as R } from '../shared/panel-regions';
import type { TaskRecord, WorkerRecord } from '../../core/types';

export interface ResultContent {
  title: string;
  worker: string;
  time: string;
  status: string;
  brief: string;
  workspace?: string;
  /** Label of the workspace button. */
  openLabel: string;
  /** Folder the button opens. */
  openPath?: string;
  result: string;
}

function completionTime(ms: number | undefined, fallback: string): string {
  return ms ? new Date(ms).toLocaleString(undefined, { dateStyle: 'medium', timeStyle: 'short' }) : fallback;
}

/** Task result followed by one line per artifact, else the worker's last result, else a fixed note. */
export function taskResultText(task: TaskRecord, worker: WorkerRecord | undefined): string {
  const artifacts = (task.artifacts ?? []).map((a) => {
    const title = String(a.title ?? a.name ?? a.id ?? '');
    return a.path ? `${title} — ${a.path}` : title;
  });
  if (task.status === 'failed') return failedTaskText(task, artifacts);
  const text = [task.result ?? '', ...artifacts].filter((p) => p.trim()).join('\n\n');
  return text || worker?.lastResult || 'The task completed without a text result.';
}

/** A failed task says why first; whatever it produced before it failed follows. */
function failedTaskText(task: TaskRecord, artifacts: string[]): string {
  const reason = task.error?.trim() ? `Failed: ${task.error.trim()}` : 'Failed. No reason was recorded.';
  const result = task.result && task.result !== task.error ? task.result : '';
  return [reason, result, ...artifacts].filter((p) => p.trim()).join('\n\n');
}

/** When the task ended; a failed task that never completed shows when it started. */
function endTime(task: TaskRecord): string {
  if (task.status === 'failed') return completionTime(task.completedAt ?? task.startedAt ?? task.createdAt, 'Failed');
  return completionTime(task.completedAt, 'Completed');
}

export function taskResultContent(task: TaskRecord, worker: WorkerRecord | undefined): ResultContent {
  return {
    title: task.title,
    worker: worker ? `Produced by ${worker.name}` : 'Office result',
    time: endTime(task),
    status: task.status,
    brief: task.description || 'No brief recorded.',
    workspace: task.workspacePath || undefined,
    openLabel: 'Open folder',
    openPath: task.workspacePath || undefined,
    result: taskResultText(task, worker),
  };
}

export interface ResultDialogOptions {
  root: HTMLElement;
  openFolder: (path: string) => void;
  /** Ends the dialog's listeners. */
  signal?: AbortSignal;
}

/** The result dialog of the page skeleton. */
export class ResultDialog {
  private readonly root: HTMLElement;
  private readonly dialog: HTMLElement | null;
  private openPath: string | undefined;
  /** What the dialog shows now, so a text that arrives later lands only on its own dialog. */
  private shownKey: string | undefined;
  private readonly openButton: HTMLButtonElement | null;

  constructor({ root, openFolder, signal }: ResultDialogOptions) {
    this.root = root;
    this.dialog = root.querySelector<HTMLElement>(`#${R.resultDialog}`);
    root.querySelector(`#${R.resultClose}`)?.addEventListener('click', () => this.close(), { signal });
    root.querySelector(`#${R.resultBackdrop}`)?.addEventListener('click', () => this.close(), { signal });
    const section = root.querySelector<HTMLElement>(`#${R.resultWorkspaceSection}`);
    this.openButton = section?.querySelector<HTMLButtonElement>('[data-action="open-folder"]') ?? null;
    if (section && !this.openButton) {
      this.openButton = root.ownerDocument.createElement('button');
      this.openButton.type = 'button';
      this.openButton.dataset.action = 'open-folder';
      this.openButton.className = 'button';
      section.append(this.openButton);
    }
    this.openButton?.addEventListener(
      'click',
      () => {
        if (this.openPath) openFolder(this.openPath);
      },
      { signal },
    );
  }

  get isOpen(): boolean {
    return Boolean(this.dialog && !this.dialog.hidden);
  }

  private set(id: string, text: string): void {
    const el = this.root.querySelector<HTMLElement>(`#${id}`);
    if (el) el.textContent = text;
  }

  /** `key` names what is shown (a campaign job id), for `replaceResult`. */
  show(content: ResultContent, key?: string): void {
    if (!this.dialog) return;
    this.shownKey = key;
    const heading = this.dialog.querySelector<HTMLElement>('h2');
    if (heading) heading.textContent = content.title;
    this.set(R.resultWorker, content.worker);
    this.set(R.resultTime, content.time);
    this.set(R.resultStatus, content.status);
    this.set(R.resultBrief, content.brief);
    this.set(R.resultText, content.result);
    const section = this.root.querySelector<HTMLElement>(`#${R.resultWorkspaceSection}`);
    if (section) section.hidden = !content.workspace;
    this.set(R.resultWorkspace, content.workspace ?? '');
    this.openPath = content.openPath;
    if (this.openButton) this.openButton.textContent = content.openLabel;
    this.dialog.hidden = false;
    this.root.querySelector<HTMLElement>(`#${R.resultClose}`)?.focus();
  }

  /** Puts a later-arriving result text in the dialog if it still shows `key`. */
  replaceResult(key: string, text: string): void {
    if (this.isOpen && this.shownKey === key) this.set(R.resultText, text);
  }

  close(): void {
    if (!this.isOpen) return;
    this.dialog!.hidden = true;
  }
}
