import { html, render } from 'lit-html';
import type { OfficeCommandPlan } from '@tellaro/protocol/office-commands';
import { MAX_DISPLAY_NAME, cleanAlias } from '@tellaro/protocol/worker-identity';
import type { ToastTone, WorkerDefinition, WorkerRecord } from '../../core/types';

const DEFAULT_PURPOSE = 'Office execution lane';
const DEFAULT_COLOR = '#42bfa6';
const SAVE_FAILED = 'Unable to save aliases';

/** Comma-separated alias text as handles, first occurrence kept; the worker's own id is not dropped here. */
export function parseAliasText(text: string): string[] {
  const result: string[] = [];
  for (const entry of text.split(',')) {
    const alias = cleanAlias(entry);
    if (alias && !result.includes(alias)) result.push(alias);
  }
  return result;
}

export function identitySavedMessage(workerId: string, aliases: readonly string[]): string {
  return aliases.length
    ? `Identity saved. @${workerId} plus ${aliases.map((a) => `@${a}`).join(', ')} now route here.`
    : `Identity saved. @${workerId} now route here.`;
}

export interface IdentityEditorDeps {
  root: HTMLElement;
  workers: {
    getById(workerId: string): { record: WorkerRecord } | undefined;
    getDefinition(workerId: string): WorkerDefinition | undefined;
    getAliases(workerId: string): string[];
    setDisplayName(workerId: string, name: string): void;
    setAliases(workerId: string, aliases: string[]): void;
  };
  lanes: { get(workerId: string): { name: string; description?: string } | undefined };
  /** Sends the plan; throws an Error whose message is the sentence to show. */
  send(plan: OfficeCommandPlan): Promise<void>;
  notify(message: string, tone: ToastTone): void;
  render(): void;
}

/**
 * The identity editor: a worker's display name and command aliases, saved to
 * the companion as worker.update and changed here only once it accepted them.
 */
export class IdentityEditor {
  private host: HTMLElement | undefined;
  private saving = false;
  private readonly deps: IdentityEditorDeps;

  constructor(deps: IdentityEditorDeps) {
    this.deps = deps;
  }

  isOpen(): boolean {
    return this.host !== undefined;
  }

  open(workerId: string): void {
    const worker = this.deps.workers.getById(workerId)?.record;
    if (!worker) return;
    this.close();
    this.saving = false;
    const doc = this.deps.root.ownerDocument;
    this.host = doc.createElement('div');
    this.host.className = 'dialog identity-editor';
    this.deps.root.append(this.host);
    this.draw(worker);
    const name = this.field('name');
    name?.focus();
    name?.select();
  }

  close(): void {
    this.host?.remove();
    this.host = undefined;
  }

  private field(name: 'name' | 'aliases'): HTMLInputElement | null {
    return this.host?.querySelector<HTMLInputElement>(`[name="${name}"]`) ?? null;
  }

  private draw(worker: WorkerRecord): void {
    if (!this.host) return;
    const aliases = this.deps.workers.getAliases(worker.id).map((a) => `@${a}`).join(', ');
    const keys = (event: KeyboardEvent) => {
      if (event.key === 'Escape') this.close();
      else if (event.key === 'Enter') {
        event.preventDefault();
        void this.save(worker);
      }
    };
    render(
      html`<div class="dialog-backdrop" data-identity-backdrop @click=${() => this.close()}></div>
        <section class="dialog-card identity-card" role="dialog" aria-modal="true" aria-labelledby="identity-title">
          <button type="button" class="dialog-close" aria-label="Close" @click=${() => this.close()}>×</button>
          <p class="eyebrow">Worker identity</p>
          <h2 id="identity-title">Edit employee identity</h2>
          <p>Change the name shown in the office or add shortcuts you can use to assign work from Codex.</p>
          <label>Display name <input name="name" maxlength=${MAX_DISPLAY_NAME} .value=${worker.name} @keydown=${keys} /></label>
          <label
            >Command aliases
            <input name="aliases" maxlength="180" placeholder="research, analyst, scout" .value=${aliases} @keydown=${keys} />
          </label>
          <p class="identity-help">Comma-separated. Type them as @research, @analyst, or @scout in Codex.</p>
          <div class="identity-id">
            <strong>Permanent worker ID</strong>
            <code>@${worker.id}</code>
            <p>
              Used internally to keep tasks, worktrees, workstation assignments, and history connected. You can change the
              display name and aliases, but not this ID.
            </p>
          </div>
          <footer>
            <button type="button" class="button" data-identity-cancel @click=${() => this.close()}>Cancel</button>
            <button type="button" class="button primary" data-identity-save @click=${() => void this.save(worker)}>Save identity</button>
          </footer>
        </section>`,
      this.host,
    );
  }

  private async save(worker: WorkerRecord): Promise<void> {
    if (this.saving || !this.host) return;
    const nameField = this.field('name');
    const aliasField = this.field('aliases');
    const name = (nameField?.value ?? '').trim();
    if (!name) {
      nameField?.focus();
      return;
    }
    const aliases = parseAliasText(aliasField?.value ?? '');
    if (aliases.includes(worker.id)) {
      this.deps.notify(`@${worker.id} is the stable ID and does not need to be an alias`, 'info');
      aliasField?.focus();
      return;
    }
    const button = this.host.querySelector<HTMLButtonElement>('[data-identity-save]');
    this.saving = true;
    if (button) {
      button.disabled = true;
      button.textContent = 'Saving…';
    }
    const lane = this.deps.lanes.get(worker.id);
    const color = this.deps.workers.getDefinition(worker.id)?.color;
    try {
      await this.deps.send({
        source: 'identity-editor',
        commands: [
          {
            action: 'worker.update',
            parameters: {
              id: worker.id,
              name,
              role: worker.role,
              purpose: lane?.description || DEFAULT_PURPOSE,
              color: color && /^#[0-9a-f]{6}$/i.test(color) ? color : DEFAULT_COLOR,
              aliases,
            },
          },
        ],
      });
    } catch (error) {
      this.saving = false;
      if (button) {
        button.disabled = false;
        button.textContent = 'Save identity';
      }
      this.deps.notify(error instanceof Error && error.message ? error.message : SAVE_FAILED, 'info');
      return;
    }
    this.deps.workers.setDisplayName(worker.id, name);
    this.deps.workers.setAliases(worker.id, aliases);
    if (lane) lane.name = worker.name;
    this.close();
    this.deps.render();
    this.deps.notify(identitySavedMessage(worker.id, aliases), 'success');
  }
}
