import { render } from 'lit-html';
import type { ToolCredential } from '@tellaro/protocol/tunnel';
import type { WorkerRecord } from '../../core/types';
import type { TunnelApi, TunnelStatusAnswer } from './tunnel-api';
import { tunnelSection, type TunnelSectionHandlers, type TunnelStep } from './tunnel-view';

/** After a connect the client needs a moment; the status is asked again then. */
export const STATUS_RECHECK_MS = 2500;
const PRESELECTED_WORKER = 'maya';

export interface TunnelSetupOptions {
  api: TunnelApi;
  workers: { getAll(): { record: WorkerRecord }[] };
  confirm(message: string): boolean;
  notify(message: string, tone: 'info' | 'success'): void;
  /** The page's clipboard, when it has one. */
  clipboard?: () => Pick<Clipboard, 'writeText'> | undefined;
  setTimer?: (cb: () => void, ms: number) => unknown;
}

/** The credential id made from a tool name: lower case, runs of anything but a-z and 0-9 as one "-", none at the ends. */
export function credentialId(name: string): string {
  return name
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, '-')
    .replace(/^-+|-+$/g, '');
}

const messageOf = (error: unknown, fallback: string) => (error instanceof Error && error.message ? error.message : fallback);

/**
 * The External Events section: the three-step tunnel guide and the tool
 * credentials. It renders into its own element of the Settings tab, so its
 * answers re-render only the section. The one-time token lives only here, in
 * memory; the tunnel token only in the masked field until it is sent.
 */
export class TunnelSetup {
  status: TunnelStatusAnswer | undefined;
  step: TunnelStep = 0;
  connections: ToolCredential[] = [];
  oneTimeToken: string | undefined;
  private host: HTMLElement | null = null;
  private firstStatusSeen = false;
  private loading = false;
  /** Values typed and not yet used, kept across re-renders (never the tunnel token). */
  private draft: { hostname?: string; toolName: string; checked?: Set<string> } = { toolName: '' };
  private readonly handlers: TunnelSectionHandlers;

  constructor(private readonly options: TunnelSetupOptions) {
    this.handlers = {
      next: () => this.go(1),
      back: () => this.go(-1),
      hostnameTyped: (value) => {
        this.draft.hostname = value;
      },
      connect: () => void this.configure(),
      pauseOrResume: (action) => void this.action(action),
      test: () => void this.test(),
      toolNameTyped: (value) => {
        this.draft.toolName = value;
      },
      workerToggled: (workerId, checked) => {
        const set = this.checked();
        if (checked) set.add(workerId);
        else set.delete(workerId);
      },
      create: () => void this.create(),
      copy: () => void this.copy(),
      revoke: (id) => void this.revoke(id),
    };
  }

  /** The Settings tab was rendered with this (empty) section: draw it, then ask the companion. */
  show(host: HTMLElement | null): void {
    this.host = host;
    this.render();
    if (host) void this.load();
  }

  /** The section left the screen. */
  hide(): void {
    this.host = null;
  }

  /** Another tab, or a worker's details: the one-time token is forgotten. */
  dropToken(): void {
    this.oneTimeToken = undefined;
  }

  render(): void {
    const host = this.host;
    if (!host?.isConnected) return;
    const status = this.status;
    const checked = this.checked();
    render(
      tunnelSection(
        {
          status,
          step: this.step,
          connections: this.connections,
          oneTimeToken: this.oneTimeToken,
          hostnameValue: this.draft.hostname ?? status?.hostname ?? '',
          toolName: this.draft.toolName,
          workers: this.options.workers.getAll().map(({ record }) => ({ id: record.id, name: record.name, checked: checked.has(record.id) })),
        },
        this.handlers,
      ),
      host,
    );
  }

  async load(): Promise<void> {
    // Every hub render asks; one question at a time is enough.
    if (this.loading) return;
    this.loading = true;
    try {
      const status = await this.options.api.status();
      this.status = status;
      if (!this.firstStatusSeen && status.configured && this.step === 0) this.step = 2;
      this.firstStatusSeen = true;
      this.render();
      await this.loadConnections();
    } catch {
      this.status = undefined;
      this.render();
    } finally {
      this.loading = false;
    }
  }

  async loadConnections(): Promise<void> {
    try {
      this.connections = await this.options.api.connections();
      this.render();
    } catch {
      this.connections = [];
    }
  }

  async configure(): Promise<void> {
    const field = (name: string) => this.host?.querySelector<HTMLInputElement>(`[name="${name}"]`)?.value.trim() ?? '';
    const hostname = field('tunnel-hostname');
    const token = field('tunnel-token');
    if (!hostname || !token) {
      this.options.notify('Add the public hostname and tunnel token', 'info');
      return;
    }
    try {
      this.status = await this.options.api.configure(hostname, token);
      this.draft.hostname = undefined;
      this.step = 2;
      this.render();
      this.options.notify('Tunnel launch requested. Configure Access before sending real events.', 'success');
      (this.options.setTimer ?? setTimeout)(() => void this.load(), STATUS_RECHECK_MS);
    } catch (error) {
      this.options.notify(messageOf(error, 'Unable to connect tunnel'), 'info');
    }
  }

  async action(action: 'pause' | 'resume'): Promise<void> {
    try {
      this.status = await this.options.api.action(action);
      this.render();
    } catch (error) {
      this.options.notify(messageOf(error, 'Tunnel action failed'), 'info');
    }
  }

  async test(): Promise<void> {
    const answer = await this.options.api.test();
    if (!answer.answered) {
      this.options.notify('Local event receiver is unavailable', 'info');
      return;
    }
    this.status = answer.status;
    this.render();
    if (answer.ok) this.options.notify('Local event receiver is ready', 'success');
    else this.options.notify('Local event receiver is unavailable', 'info');
  }

  async create(): Promise<void> {
    const name = this.draft.toolName.trim();
    const workerIds = this.options.workers
      .getAll()
      .map(({ record }) => record.id)
      .filter((id) => this.checked().has(id));
    if (!name || workerIds.length === 0) {
      this.options.notify('Name the tool and choose at least one worker', 'info');
      return;
    }
    try {
      const created = await this.options.api.create({ id: credentialId(name), name, workerIds });
      this.oneTimeToken = typeof created.token === 'string' ? created.token : undefined;
      this.draft.toolName = '';
      this.draft.checked = undefined;
      await this.loadConnections();
      this.render();
      this.options.notify("Credential created. Save its token in your tool's secret store.", 'success');
    } catch (error) {
      this.options.notify(messageOf(error, 'Unable to create credential'), 'info');
    }
  }

  async copy(): Promise<void> {
    const token = this.oneTimeToken;
    try {
      const clipboard = (this.options.clipboard ?? (() => navigator.clipboard))();
      if (!token || !clipboard) throw new Error('no clipboard');
      await clipboard.writeText(token);
      this.options.notify('Connection token copied', 'success');
    } catch {
      this.options.notify('Copy unavailable; select the token and copy it manually', 'info');
    }
  }

  async revoke(id: string): Promise<void> {
    if (!this.options.confirm(`Revoke ${id}? That tool will immediately lose event access.`)) return;
    try {
      this.connections = await this.options.api.revoke(id);
      this.oneTimeToken = undefined;
      this.render();
      this.options.notify('Tool credential revoked', 'success');
    } catch (error) {
      this.options.notify(messageOf(error, 'Unable to revoke credential'), 'info');
    }
  }

  private go(delta: 1 | -1): void {
    this.step = Math.max(0, Math.min(2, this.step + delta)) as TunnelStep;
    this.render();
  }

  private checked(): Set<string> {
    this.draft.checked ??= new Set([PRESELECTED_WORKER]);
    return this.draft.checked;
  }
}
