import type { StateOperation, CampaignStateReply } from '@tellaro/protocol/campaigns';
import { SettingsKeys, type Settings } from '../../core/settings';
import type { HubState } from '../hub-state';
import type { CampaignApi } from './campaign-api';
import { CAMPAIGN_TEMPLATES, type CampaignTemplateId, type OperationButton } from './campaign-model';
import { DEFAULT_CAMPAIGN_TITLE, type CampaignHandlers } from './campaign-tab';
import type { CampaignSync } from './campaign-sync';

export interface HubDialogs {
  prompt(message: string, defaultValue?: string): string | null;
  confirm(message: string): boolean;
}

export interface HubFolders {
  /** The companion's folder picker; undefined when the user cancelled. */
  pick(): Promise<string | undefined>;
  open(path: string): Promise<void>;
}

export interface CampaignActionDeps {
  state: HubState;
  api: CampaignApi;
  sync: CampaignSync;
  settings: Settings;
  dialogs: HubDialogs;
  folders: HubFolders;
  notify(message: string, tone: 'info' | 'success'): void;
  rerender(): void;
  /** Brings the composer into view after it opened. */
  revealComposer(): void;
  openWebhookCreator(): void;
  viewWork(operationId: string): void;
}

const messageOf = (error: unknown, fallback: string) =>
  error instanceof Error && error.message ? error.message : fallback;

/** The folder the composer starts from: the Codex project, else the last campaign folder, else the last brief's. */
export function composerFolder(state: CampaignStateReply | undefined, settings: Settings): string {
  return (
    state?.activeProject?.projectRoot ||
    settings.readText(SettingsKeys.campaignWorkspace) ||
    settings.readText(SettingsKeys.workspace) ||
    ''
  );
}

const SUCCESS: Partial<Record<OperationButton, string>> = {
  test: 'Webhook payload test passed without sending',
  send: 'Message sent through the connected webhook',
};

/** The Campaigns and Milestones tabs' controls. Every success refreshes; every failure is one info toast. */
export function campaignHandlers(d: CampaignActionDeps): CampaignHandlers {
  const { state, api, sync } = d;
  const refresh = () => void sync.refresh(false);
  const attempt = async (work: () => Promise<void>, fallback: string) => {
    try {
      await work();
    } catch (error) {
      d.notify(messageOf(error, fallback), 'info');
    }
  };
  const openComposer = () => {
    state.campaignComposerOpen = true;
    d.rerender();
    d.revealComposer();
  };
  return {
    banner() {
      const active = sync.state?.campaigns.find((c) => c.status === 'active');
      if (!active) return openComposer();
      const question = `Stop “${active.title}”? Completed results will remain saved, and you can immediately create a new campaign.`;
      if (!d.dialogs.confirm(question)) return;
      void attempt(async () => {
        await api.cancel(active.id);
        state.campaignComposerOpen = true;
        d.notify('Campaign stopped. Choose what to start next.', 'success');
        refresh();
      }, 'Unable to stop campaign');
    },
    openComposer,
    selectTemplate(id: CampaignTemplateId) {
      const template = CAMPAIGN_TEMPLATES.find((t) => t.id === id);
      if (!template) return;
      state.campaignTemplateType = id;
      Object.assign(state.composer, { title: template.title, objective: template.objective });
      d.rerender();
    },
    draft(change) {
      Object.assign(state.composer, change);
    },
    browse() {
      void attempt(async () => {
        const folder = await d.folders.pick();
        if (!folder) return;
        state.composer.folder = folder;
        d.settings.writeText(SettingsKeys.campaignWorkspace, folder);
        d.rerender();
      }, 'Folder picker failed');
    },
    create() {
      const c = state.composer;
      const title = (c.title ?? DEFAULT_CAMPAIGN_TITLE).trim();
      const objective = (c.objective ?? '').trim();
      const folder = (c.folder ?? composerFolder(sync.state, d.settings)).trim();
      if (!title || !objective || !folder) {
        d.notify('Add a project name, objective, and output folder', 'info');
        return;
      }
      void attempt(async () => {
        await api.create({
          campaignType: state.campaignTemplateType,
          title,
          objective,
          workspacePath: folder,
          mode: c.mode ?? 'approval',
          allowExternalDelivery: Boolean(c.allowExternalDelivery),
        });
        state.campaignComposerOpen = false;
        state.composer = {};
        d.notify('Project created and assigned across the office', 'success');
        refresh();
      }, 'Unable to create project');
    },
    step(campaignId) {
      void attempt(async () => {
        await api.tick(campaignId);
        refresh();
      }, 'Campaign step failed');
    },
    act(op: StateOperation, button: OperationButton) {
      if (button === 'edit') {
        // The prompt starts from the whole stored text: the state's preview saved back would cut the result.
        void attempt(async () => {
          const whole = await api.result(op.id);
          const content = d.dialogs.prompt('Edit campaign message', whole ?? '');
          if (content === null) return;
          await api.act(op.id, 'edit', { content });
          d.notify('Operation updated', 'success');
          refresh();
        }, 'Operation action failed');
        return;
      }
      if (button === 'send') {
        const sure = d.dialogs.confirm('Send this message through the connected webhook now? This performs a real external delivery.');
        if (!sure) return;
      }
      void attempt(async () => {
        if (button === 'test' || button === 'send') await api.deliver(op.id, button === 'test');
        else await api.act(op.id, button, {});
        d.notify(SUCCESS[button] ?? 'Operation updated', 'success');
        refresh();
      }, 'Operation action failed');
    },
    openFolder(path) {
      void attempt(() => d.folders.open(path), 'Unable to open folder');
    },
    viewWork: (id) => d.viewWork(id),
    migrate() {
      void attempt(async () => {
        const answer = await api.migrate();
        d.notify(`Ferrowind migrated with ${answer.milestones ?? 0} milestones. No message was sent.`, 'success');
        refresh();
      }, 'Migration failed');
    },
    connectWebhook: () => d.openWebhookCreator(),
  };
}
