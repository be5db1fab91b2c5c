import { html, render, type TemplateResult } from 'lit-html';
import type { CampaignStateReply } from '@tellaro/protocol/campaigns';
import type { EventBus } from '../core/event-bus';
import type { LaneProfile } from '../core/lanes/lane-types';
import type { LivePreview } from '../core/ports/live-preview';
import { SettingsKeys, type Settings } from '../core/settings';
import type { WorkerRecord, WorkstationRecord } from '../core/types';
import { campaignHandlers, composerFolder, type HubDialogs, type HubFolders } from './campaigns/campaign-actions';
import { companionCampaignApi, type CampaignApi } from './campaigns/campaign-api';
import { CampaignPoll } from './campaigns/campaign-poll';
import { CampaignSync } from './campaigns/campaign-sync';
import { campaignTab, type CampaignHandlers } from './campaigns/campaign-tab';
import { milestonesTab } from './campaigns/milestones-tab';
import { initialHubState, type HubState, type HubTabId, type ProfileField } from './hub-state';
import { hubView } from './hub-view';
import { employeesTab, nameLookup, overviewTab, workstationsTab, type RuntimeConnection } from './tabs/office-tabs';
import { PROFILE_KEYS, officeHeading, profileValue, settingsTab } from './tabs/settings-tab';
import { WebhookCreator } from './webhooks/webhook-creator';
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
  workers: { getAll(): { record: WorkerRecord }[] };
  workstations: { getAll(): WorkstationRecord[] };
  lanes: { getAll(): LaneProfile[] };
  bus: EventBus;
  settings: Settings;
  dialogs: HubDialogs;
  folders: HubFolders;
  notify(message: string, tone: 'info' | 'success'): void;
  /** Builds the hub's live picture of the whole office. */
  officePreview(canvas: HTMLCanvasElement): LivePreview | undefined;
  /** Asks the panel to render now; it renders the hub while no worker is selected. */
  requestRender(): void;
  /** Shows a campaign operation in the result dialog. */
  openCampaignWork(operationId: string): void;
  /** The office studio behind the Studio tab; without it the tab stays out of the row. */
  studio?: StudioTabPort;
  api?: CampaignApi;
  runtimeConnections?: () => readonly RuntimeConnection[];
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
  readonly webhooks: WebhookCreator;
  private readonly campaigns: CampaignHandlers;
  private readonly api: CampaignApi;
  private readonly listening = new AbortController();
  private region: HTMLElement | null = null;
  private shown = false;
  private loadingAsked = false;
  /** Renders of the hub so far; an unchanged poll adds none. */
  renders = 0;

  constructor(private readonly options: OfficeHubOptions) {
    this.api = options.api ?? companionCampaignApi();
    const doc = options.root.ownerDocument;
    this.sync = new CampaignSync({
      api: this.api,
      notify: options.notify,
      onChange: (state) => this.campaignStateChanged(state),
    });
    this.poll = new CampaignPoll({
      wanted: () => this.shown && this.state.officeTab === 'campaigns' && doc.visibilityState === 'visible',
      tick: () => void this.sync.refresh(true),
      ...options.poll,
    });
    doc.addEventListener('visibilitychange', () => this.poll.update(), { signal: this.listening.signal });
    let host = doc.getElementById('webhook-creator');
    if (!host) {
      host = doc.createElement('div');
      host.id = 'webhook-creator';
      options.root.append(host);
    }
    this.webhooks = new WebhookCreator({
      host,
      api: this.api,
      notify: options.notify,
      saved: () => void this.sync.refresh(false),
    });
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
      openWebhookCreator: () => this.webhooks.open(),
      viewWork: (id) => options.openCampaignWork(id),
    });
    void this.sync.refresh(true);
  }

  /** The latest campaign state, for the worker details' work history and result dialog. */
  get campaignState(): CampaignStateReply | undefined {
    return this.sync.state;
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
        studio: Boolean(this.options.studio),
        selectTab: (tab) => this.selectTab(tab),
        content: this.content(),
      }),
      region,
    );
    const canvas = this.state.officeTab === 'overview' ? region.querySelector<HTMLCanvasElement>('canvas[data-hub-preview]') : null;
    slot.show(canvas, 'office', (c) => this.options.officePreview(c));
    if (this.state.officeTab === 'studio') this.options.studio?.open();
    else this.options.studio?.close();
    this.poll.update();
  }

  /** The studio edits the office while its tab is on screen; clicks on figures and desks stay in it then. */
  studioShown(): boolean {
    return this.shown && this.state.officeTab === 'studio' && (this.options.studio?.isOpen() ?? false);
  }

  /** The panel shows a worker instead: the hub is off screen and stops polling. */
  hide(): void {
    this.shown = false;
    this.options.studio?.close();
    this.poll.update();
  }

  /** The top bar's Office button: back to the Overview. */
  reset(): void {
    this.state.officeTab = 'overview';
    this.options.studio?.close();
  }

  selectTab(tab: HubTabId): void {
    this.state.officeTab = tab;
    this.loadingAsked = false;
    this.rerender();
    if (tab === 'campaigns') void this.sync.refresh(true);
  }

  private rerender(): void {
    if (this.shown) this.options.requestRender();
  }

  private campaignStateChanged(state: CampaignStateReply): void {
    const root = state.activeProject?.projectRoot;
    if (root && this.options.settings.readText(SettingsKeys.campaignWorkspace) !== root) {
      this.options.settings.writeText(SettingsKeys.campaignWorkspace, root);
    }
    if (this.state.officeTab === 'campaigns' || this.state.officeTab === 'milestones') this.rerender();
  }

  private content(): TemplateResult {
    const o = this.options;
    const tab = this.state.officeTab;
    const campaignState = this.sync.state;
    if (tab === 'campaigns' || tab === 'milestones') {
      if (!campaignState) {
        // Asked once per visit: a companion that stays away should not toast at every bus event.
        if (!this.loadingAsked) {
          this.loadingAsked = true;
          void this.sync.refresh(false);
        }
        return html`<p class="hub-loading" data-hub-loading>${tab === 'campaigns' ? 'Loading campaign engine…' : 'Loading milestone history…'}</p>`;
      }
      if (tab === 'milestones') return milestonesTab(campaignState, this.campaigns);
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
    if (tab === 'studio' && o.studio) return o.studio.view();
    const workers = o.workers.getAll().map((c) => c.record);
    if (tab === 'employees') {
      return employeesTab({
        profiles: o.lanes.getAll(),
        workerName: nameLookup(workers),
        select: (id) => o.bus.emit('WORKER_SELECTED', id),
      });
    }
    if (tab === 'workstations') {
      return workstationsTab({
        workstations: o.workstations.getAll(),
        select: (id) => o.bus.emit('WORKSTATION_SELECTED', id),
      });
    }
    if (tab === 'settings') {
      const draft = this.state.profile;
      return settingsTab({
        value: (field) => profileValue(o.settings, draft, field),
        typed: (field, value) => {
          draft[field] = value;
        },
        save: () => this.saveOfficeProfile(),
      });
    }
    return overviewTab({
      lanes: o.lanes.getAll().length,
      workstations: o.workstations.getAll().length,
      runtimes: o.runtimeConnections?.() ?? [],
    });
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
    this.shown = false;
    this.listening.abort();
    this.webhooks.close();
  }
}
