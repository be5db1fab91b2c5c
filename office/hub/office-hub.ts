import { html, render, type TemplateResult } from 'lit-html';
import type { CampaignStateReply, OperationReply, WorkerOperationsReply } from '@tellaro/protocol/campaigns';
import type { EventBus } from '../core/event-bus';
import type { LaneProfile } from '../core/lanes/lane-types';
import { LazyPart } from '../core/lazy-part';
import type { LivePreview } from '../core/ports/live-preview';
import { SettingsKeys, type Settings } from '../core/settings';
import { CLOSED_STUDIO, type StudioOperations } from '../core/studio-operations';
import type { Vec3, WorkstationRecord } from '../core/types';
import { campaignHandlers, composerFolder, type HubDialogs, type HubFolders } from './campaigns/campaign-actions';
import { companionCampaignApi, type CampaignApi } from './campaigns/campaign-api';
import { CampaignPoll } from './campaigns/campaign-poll';
import { VersionedSync, type CampaignSync, type MilestoneSync } from './campaigns/campaign-sync';
import { campaignTab, type CampaignHandlers } from './campaigns/campaign-tab';
import type { CommandCenter, CommandCenterWorkers } from './commands/command-center';
import { sendOfficeCommandsQuietly, type OfficeCommandPlan } from './commands/office-commands-request';
import { StudioShortcutKeys } from './commands/shortcut-keys';
import { milestonesTab } from './campaigns/milestones-tab';
import { initialHubState, type HubState, type HubTabId, type ProfileField } from './hub-state';
import { hubView } from './hub-view';
import { employeesTab, nameLookup, overviewTab, workstationsTab, type RuntimeConnection } from './tabs/office-tabs';
import { codexCard } from './tabs/codex-card';
import type { CodexSignIn } from '../core/execution/codex-sign-in';
import { PROFILE_KEYS, officeHeading, profileValue, settingsTab } from './tabs/settings-tab';
import { desktopNotificationsEnabled, setDesktopNotifications } from '../core/notifications/notification-setting';
import type { WebhookCreator } from './webhooks/webhook-creator';
import type { TunnelApi } from './tunnel/tunnel-api';
import type { TunnelSetup } from './tunnel/tunnel-setup';
import type { WorkstationCreator } from './workstations/workstation-creator';
import type { WorkstationTemplateId } from './workstations/workstation-setup';
import './office-hub.css';

/** The office studio as the Studio tab uses it: opened while the tab is on screen, drawn by its own view. */
export interface StudioTabPort {
  open(): void;
  close(): void;
  isOpen(): boolean;
  view(): TemplateResult;
}

/** The panel's one preview slot: the same key on the same canvas keeps the running preview. */
export interface PreviewSlot {
  show(canvas: HTMLCanvasElement | null, key: string, build: (canvas: HTMLCanvasElement) => LivePreview | undefined): void;
}

export interface OfficeHubOptions {
  /** The page; the webhook dialog is drawn over it. */
  root: HTMLElement;
  workers: CommandCenterWorkers;
  workstations: {
    getAll(): WorkstationRecord[];
    getById(id: string): WorkstationRecord | undefined;
    nextPosition(): { position: Vec3; interactionPoint: Vec3 };
  };
  lanes: { getAll(): LaneProfile[]; get(workerId: string): LaneProfile | undefined };
  bus: EventBus;
  settings: Settings;
  dialogs: HubDialogs;
  folders: HubFolders;
  notify(message: string, tone: 'info' | 'success'): void;
  /** Builds the hub's live picture of the whole office. */
  officePreview(canvas: HTMLCanvasElement): LivePreview | undefined;
  /** Builds the workstation creator's picture of a desk or table in a colour. */
  workstationPreview?(canvas: HTMLCanvasElement, templateId: WorkstationTemplateId, color: string): LivePreview | undefined;
  /** The office's workstation-creation callback: registry, persistence, desk and label. */
  createWorkstation?(record: WorkstationRecord): void;
  /** The studio the keyboard shortcuts drive; a closed one until the studio exists. */
  studio?: () => StudioOperations;
  /** Sends an office command plan without waiting for its answer. */
  sendOfficeCommands?: (plan: OfficeCommandPlan) => void;
  clipboard?: () => { writeText(text: string): Promise<void> } | undefined;
  /** Asks the panel to render now; it renders the hub while no worker is selected. */
  requestRender(): void;
  /** Shows a campaign operation in the result dialog. */
  openCampaignWork(operationId: string): void;
  /** Opens the guided lane creator. */
  openAgentCreator(): void;
  /** The office studio behind the Studio tab; without it the tab stays out of the row. */
  studioTab?: StudioTabPort;
  api?: CampaignApi;
  /** The tunnel and tool credential requests of the External Events section. */
  tunnelApi?: TunnelApi;
  runtimeConnections?: () => readonly RuntimeConnection[];
  /** Codex's account: its state on the Overview, and the sign-in. */
  codex?: CodexSignIn;
  poll?: { setTimer?: (cb: () => void, ms: number) => unknown; clearTimer?: (handle: unknown) => void };
}

/**
 * The office-wide face of the panel while no worker is selected: header, tabs,
 * and the campaign console. It keeps the latest campaign state (also read by
 * the worker details' work history) and polls it only while the Campaigns tab
 * is on screen in a visible page.
 */
export class OfficeHub {
  readonly state: HubState = initialHubState();
  readonly sync: CampaignSync;
  readonly poll: CampaignPoll;
  /** The milestone timeline: its own route, polled only while the Milestones tab is on screen. */
  readonly milestones: MilestoneSync;
  readonly milestonePoll: CampaignPoll;
  /** The webhook creator dialog, loaded at its first opening. */
  readonly webhooks: LazyPart<WebhookCreator>;
  /** The External Events section of the Settings tab, loaded at the tab's first showing. */
  readonly tunnel: LazyPart<TunnelSetup>;
  readonly shortcuts: StudioShortcutKeys;
  /** The two dialogs, loaded when first opened: the page's first chunk stays small. */
  commandCenter: CommandCenter | undefined;
  workstationCreator: WorkstationCreator | undefined;
  private readonly campaigns: CampaignHandlers;
  private readonly api: CampaignApi;
  private readonly listening = new AbortController();
  private region: HTMLElement | null = null;
  /** Whether Codex's state was asked for since the Overview last came on screen. */
  private codexAsked = false;
  private slot: PreviewSlot | undefined;
  private readonly view: Window;
  private shown = false;
  private loadingAsked = false;
  /** Renders of the hub so far; an unchanged poll adds none. */
  renders = 0;

  constructor(private readonly options: OfficeHubOptions) {
    this.api = options.api ?? companionCampaignApi();
    const doc = options.root.ownerDocument;
    this.sync = new VersionedSync({
      load: (etag) => this.api.state(etag),
      failure: 'Unable to load campaigns',
      notify: options.notify,
      onChange: (state) => this.campaignStateChanged(state),
    });
    this.milestones = new VersionedSync({
      load: (etag) => this.api.milestones(etag),
      failure: 'Unable to load milestones',
      notify: options.notify,
      onChange: () => {
        // A new milestone changed the campaigns too (their count, and the operation "View work" opens).
        void this.sync.refresh(true);
        if (this.state.officeTab === 'milestones') this.rerender();
      },
    });
    const onScreen = (tab: HubTabId) => () => this.shown && this.state.officeTab === tab && doc.visibilityState === 'visible';
    this.poll = new CampaignPoll({ wanted: onScreen('campaigns'), tick: () => void this.sync.refresh(true), ...options.poll });
    this.milestonePoll = new CampaignPoll({ wanted: onScreen('milestones'), tick: () => void this.milestones.refresh(true), ...options.poll });
    doc.addEventListener('visibilitychange', () => this.updatePolls(), { signal: this.listening.signal });
    const view = doc.defaultView!;
    this.view = view;
    this.webhooks = new LazyPart({
      load: async () => {
        const { WebhookCreator } = await import('./webhooks/webhook-creator');
        return new WebhookCreator({
          host: this.hostFor('webhook-creator'),
          api: this.api,
          notify: options.notify,
          saved: () => void this.sync.refresh(false),
        });
      },
      failed: () => options.notify('Unable to open the webhook creator', 'info'),
    });
    this.tunnel = new LazyPart({
      load: async () => {
        const [{ TunnelSetup }, { companionTunnelApi }] = await Promise.all([import('./tunnel/tunnel-setup'), import('./tunnel/tunnel-api')]);
        return new TunnelSetup({
          api: options.tunnelApi ?? companionTunnelApi(),
          workers: options.workers,
          confirm: (message) => options.dialogs.confirm(message),
          notify: options.notify,
        });
      },
      failed: () => options.notify('Unable to load the External Events settings', 'info'),
    });
    const studio = options.studio ?? (() => CLOSED_STUDIO);
    this.shortcuts = new StudioShortcutKeys({
      window: view,
      settings: options.settings,
      // The keys belong to the studio only while its panel is on screen, whatever else keeps the studio open.
      studio: () => (this.studioShown() ? studio() : CLOSED_STUDIO),
      signal: this.listening.signal,
    });
    view.addEventListener(
      'keydown',
      (e) => {
        if (e.key === 'Escape') this.workstationCreator?.close();
      },
      { signal: this.listening.signal },
    );
    this.campaigns = campaignHandlers({
      state: this.state,
      api: this.api,
      sync: this.sync,
      settings: options.settings,
      dialogs: options.dialogs,
      folders: options.folders,
      notify: options.notify,
      rerender: () => this.rerender(),
      revealComposer: () =>
        setTimeout(
          () => this.region?.querySelector('[data-campaign-composer]')?.scrollIntoView?.({ behavior: 'smooth', block: 'start' }),
          50,
        ),
      openWebhookCreator: () => this.webhooks.use((creator) => !this.listening.signal.aborted && creator.open()),
      viewWork: (id) => options.openCampaignWork(id),
    });
    void this.sync.refresh(true);
  }

  /** A host element over the page for a dialog, made once. */
  private hostFor(id: string): HTMLElement {
    const doc = this.options.root.ownerDocument;
    let host = doc.getElementById(id);
    if (!host) {
      host = doc.createElement('div');
      host.id = id;
      this.options.root.append(host);
    }
    return host;
  }

  /** The latest campaign state, for the worker details' work history and result dialog. */
  get campaignState(): CampaignStateReply | undefined {
    return this.sync.state;
  }

  /** A campaign operation's whole result, for the result dialog and forwarding. */
  campaignResult(operationId: string): Promise<string | undefined> {
    return this.api.result(operationId);
  }

  /** A worker's campaign work across every campaign, for its work history. */
  campaignWork(workerId: string): Promise<WorkerOperationsReply> {
    return this.api.workerOperations(workerId);
  }

  /** One campaign operation with its campaign, for a result dialog on work the state does not hold. */
  campaignOperation(operationId: string): Promise<OperationReply | undefined> {
    return this.api.operation(operationId);
  }

  /** Renders the hub into the panel region; the Overview's picture takes the panel's preview slot. */
  render(region: HTMLElement, slot: PreviewSlot): void {
    this.region = region;
    this.shown = true;
    this.renders++;
    const { settings } = this.options;
    const heading = officeHeading(settings);
    render(
      hubView({
        ...heading,
        tab: this.state.officeTab,
        studio: Boolean(this.options.studioTab),
        selectTab: (tab) => this.selectTab(tab),
        content: this.content(),
      }),
      region,
    );
    // Its own element, drawn after the hub: the section's answers redraw only the section.
    if (this.state.officeTab === 'settings') this.showTunnelSection();
    else this.tunnel.current?.hide();
    this.slot = slot;
    if (this.workstationCreator?.isOpen) {
      // The creator's dialog holds the slot until it closes.
      this.workstationCreator.showPreview(slot);
    } else {
      const canvas = this.state.officeTab === 'overview' ? region.querySelector<HTMLCanvasElement>('canvas[data-hub-preview]') : null;
      slot.show(canvas, 'office', (c) => this.options.officePreview(c));
    }
    if (this.state.officeTab === 'studio') this.options.studioTab?.open();
    else this.options.studioTab?.close();
    this.updatePolls();
  }

  /** Draws the External Events section into its element, if the Settings tab is still on screen once it has loaded. */
  private showTunnelSection(): void {
    this.tunnel.use((tunnel) => {
      if (!this.shown || this.state.officeTab !== 'settings') return;
      tunnel.show(this.region?.querySelector<HTMLElement>('[data-external-events]') ?? null);
    });
  }

  private updatePolls(): void {
    this.poll.update();
    this.milestonePoll.update();
  }

  /** The studio edits the office while its tab is on screen; clicks on figures and desks stay in it then. */
  studioShown(): boolean {
    return this.shown && this.state.officeTab === 'studio' && (this.options.studioTab?.isOpen() ?? false);
  }

  /** The panel shows a worker instead: the hub is off screen and stops polling. */
  hide(): void {
    this.shown = false;
    this.options.studioTab?.close();
    this.tunnel.current?.dropToken();
    this.tunnel.current?.hide();
    this.updatePolls();
  }

  /** The top bar's Office button: back to the Overview. */
  reset(): void {
    this.state.officeTab = 'overview';
    this.options.studioTab?.close();
  }

  selectTab(tab: HubTabId): void {
    if (tab !== 'settings') this.tunnel.current?.dropToken();
    this.state.officeTab = tab;
    this.loadingAsked = false;
    if (tab === 'overview') this.codexAsked = false;
    this.rerender();
    if (tab === 'campaigns') void this.sync.refresh(true);
    if (tab === 'milestones') void this.milestones.refresh(true);
  }

  private rerender(): void {
    if (this.shown) this.options.requestRender();
  }

  private campaignStateChanged(state: CampaignStateReply): void {
    const root = state.activeProject?.projectRoot;
    if (root && this.options.settings.readText(SettingsKeys.campaignWorkspace) !== root) {
      this.options.settings.writeText(SettingsKeys.campaignWorkspace, root);
    }
    if (this.state.officeTab === 'campaigns') this.rerender();
  }

  private content(): TemplateResult {
    const o = this.options;
    const tab = this.state.officeTab;
    const campaignState = this.sync.state;
    if (tab === 'milestones') {
      const timeline = this.milestones.state;
      if (timeline) return milestonesTab(timeline, this.campaigns);
      this.askOnce(this.milestones);
      return html`<p class="hub-loading" data-hub-loading>Loading milestone history…</p>`;
    }
    if (tab === 'campaigns') {
      if (!campaignState) {
        this.askOnce(this.sync);
        return html`<p class="hub-loading" data-hub-loading>Loading campaign engine…</p>`;
      }
      if (campaignState.campaigns.some((c) => c.status === 'active')) this.state.campaignComposerOpen = false;
      return campaignTab(
        {
          state: campaignState,
          templateType: this.state.campaignTemplateType,
          composerOpen: this.state.campaignComposerOpen,
          draft: this.state.composer,
          defaultFolder: composerFolder(campaignState, o.settings),
        },
        this.campaigns,
      );
    }
    if (tab === 'studio' && o.studioTab) return o.studioTab.view();
    const workers = o.workers.getAll().map((c) => c.record);
    if (tab === 'employees') {
      return employeesTab({
        profiles: o.lanes.getAll(),
        workerName: nameLookup(workers),
        select: (id) => o.bus.emit('WORKER_SELECTED', id),
        addLane: () => o.openAgentCreator(),
      });
    }
    if (tab === 'workstations') {
      return workstationsTab({
        workstations: o.workstations.getAll(),
        select: (id) => o.bus.emit('WORKSTATION_SELECTED', id),
        add: () => void this.openWorkstationCreator(),
      });
    }
    if (tab === 'settings') {
      const draft = this.state.profile;
      return html`${settingsTab({
        value: (field) => profileValue(o.settings, draft, field),
        typed: (field, value) => {
          draft[field] = value;
        },
        save: () => this.saveOfficeProfile(),
        openCommands: () => void this.openCommandCenter(),
        notifications: desktopNotificationsEnabled(o.settings),
        setNotifications: (on) => {
          setDesktopNotifications(o.settings, on);
          // A browser asks once, on the user's own click; the shell has granted it already.
          if (on && globalThis.Notification?.permission === 'default') void Notification.requestPermission().catch(() => undefined);
          this.rerender();
        },
      })}<section class="hub-section" data-external-events></section>`;
    }
    const codex = o.codex;
    // Read at every visit of the Overview: a sign-in in a terminal shows here too.
    if (codex && !this.codexAsked) {
      this.codexAsked = true;
      void codex.refresh();
    }
    return overviewTab({
      lanes: o.lanes.getAll().length,
      workstations: o.workstations.getAll().length,
      runtimes: o.runtimeConnections?.() ?? [],
      codex: codex
        ? codexCard(codex, {
            signIn: (method) => void codex.signIn({ method }),
            signInWithKey: (apiKey) => void codex.signIn({ method: 'apiKey', apiKey }),
            cancel: () => void codex.cancel(),
            signOut: () => void codex.signOut(),
          })
        : undefined,
    });
  }

  /** Asked once per visit: a companion that stays away should not toast at every bus event. */
  private askOnce(sync: { refresh(silent: boolean): Promise<void> }): void {
    if (this.loadingAsked) return;
    this.loadingAsked = true;
    void sync.refresh(false);
  }

  /** The "Keyboard Commands" launcher. */
  async openCommandCenter(): Promise<void> {
    const { CommandCenter } = await import('./commands/command-center');
    if (this.listening.signal.aborted) return;
    const o = this.options;
    this.commandCenter ??= new CommandCenter({
      host: this.hostFor('command-center'),
      settings: o.settings,
      bindings: this.shortcuts.bindings,
      workers: o.workers,
      lanes: o.lanes,
      send: o.sendOfficeCommands ?? ((plan) => sendOfficeCommandsQuietly(plan)),
      clipboard: o.clipboard ?? (() => this.view.navigator.clipboard),
      notify: o.notify,
    });
    this.shortcuts.dialog = this.commandCenter;
    this.commandCenter.open();
  }

  /** The Workstations tab's "Add workstation" card. */
  async openWorkstationCreator(): Promise<void> {
    const { WorkstationCreator } = await import('./workstations/workstation-creator');
    if (this.listening.signal.aborted) return;
    const o = this.options;
    this.workstationCreator ??= new WorkstationCreator({
      host: this.hostFor('workstation-creator'),
      workstations: o.workstations,
      workers: () => o.workers.getAll().map(({ record }) => ({ id: record.id, name: record.name })),
      // Only while the hub is on screen: a worker's details shown under the dialog own the slot then.
      slot: () => (this.shown ? this.slot : undefined),
      preview: (canvas, templateId, color) => o.workstationPreview?.(canvas, templateId, color),
      create: (record) => o.createWorkstation?.(record),
      created: () => {
        this.state.officeTab = 'workstations';
        this.rerender();
      },
      notify: o.notify,
    });
    this.workstationCreator.open();
  }

  saveOfficeProfile(): void {
    const { settings } = this.options;
    for (const field of Object.keys(PROFILE_KEYS) as ProfileField[]) {
      settings.writeText(PROFILE_KEYS[field], profileValue(settings, this.state.profile, field).trim());
    }
    this.state.profile = {};
    this.rerender();
    this.options.notify('Office profile saved', 'success');
  }

  dispose(): void {
    this.poll.stop();
    this.milestonePoll.stop();
    this.shown = false;
    this.listening.abort();
    this.webhooks.current?.close();
    this.commandCenter?.close();
    this.workstationCreator?.close();
  }
}
