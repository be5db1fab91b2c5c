import { render, type TemplateResult } from 'lit-html';
import { SettingsKeys } from '../../core/settings';
import type { PanelContext } from '../panel-context';
import { errorMessage, pickWorkspaceFolder } from '../shared/companion-requests';
import { gitControlView } from './git-control-view';
import { GitLaneControl } from './git-lanes';
import { connectingCard, loadErrorCard, loadoutView, noWorkspaceCard, type LoadoutHandlers } from './loadout-view';
import * as requests from './station-requests';
import './station-tools.css';

type Phase = { kind: 'no-workspace' } | { kind: 'connecting' } | { kind: 'ready' } | { kind: 'error'; error: string };

/** The campaign workspace when set, else the last workspace, else none. */
export function toolWorkspace(ctx: Pick<PanelContext, 'settings'>): string {
  return ctx.settings.readText(SettingsKeys.campaignWorkspace) || ctx.settings.readText(SettingsKeys.workspace) || '';
}

/**
 * The workstation tool loadout: shown in a workstation's overview while its
 * "Configure" toggle is on. It draws into its own element of the overview,
 * which the panel's re-renders leave alone, and loads when that element is
 * new, on Retry, after a workspace change, and after each of its actions.
 */
export class StationTools {
  private container: HTMLElement | null = null;
  private workstationId = '';
  private phase: Phase = { kind: 'connecting' };
  private scanning = false;
  private generation = 0;
  readonly git: GitLaneControl;
  private readonly handlers: LoadoutHandlers;

  constructor(
    private readonly ctx: PanelContext,
    private readonly wait?: (ms: number) => Promise<void>,
  ) {
    this.git = new GitLaneControl({
      dialogs: ctx.dialogs,
      notify: (message, tone) => ctx.notify(message, tone),
      setLanes: (lanes) => (ctx.state.gitLanes = lanes),
      lanes: () => ctx.state.gitLanes,
      selectedWorkerId: () => ctx.state.selectedWorkerId,
      redraw: () => this.draw(),
      // Same-thread follow-ups are not there yet: the comments go as a new task, in the lane, for its worker.
      sendFollowUp: (task) =>
        ctx.onTask(task.title, task.description, ctx.lanes.get(task.workerId)?.taskType ?? 'development', task.workspacePath, task.workerId),
      wait,
    });
    this.handlers = {
      pickWorkspace: () => void this.pickToolWorkspace(),
      retry: () => void this.load(),
      scan: () => void this.scan(),
      installDiscovered: (id) => void this.installDiscoveredMcp(id),
      toggleTool: (id) => void this.toggleStationTool(id),
    };
  }

  /** "Configure" / "Close tools". */
  toggle(): void {
    this.ctx.state.workstationToolsOpen = !this.ctx.state.workstationToolsOpen;
    this.ctx.renderWorker();
    this.ctx.showInventoryView('overview');
  }

  /** After every panel render: loads into a newly drawn loadout element, forgets a removed one. */
  sync(panel: HTMLElement, workstationId: string | undefined): void {
    const container = panel.querySelector<HTMLElement>('[data-station-tools]');
    if (!container || !workstationId || !this.ctx.state.workstationToolsOpen) {
      this.container = null;
      return;
    }
    if (container === this.container && workstationId === this.workstationId) return;
    this.container = container;
    this.workstationId = workstationId;
    void this.load();
  }

  /** `loadWorkstationToolLoadout` for the shown workstation. */
  async load(): Promise<void> {
    const generation = ++this.generation;
    const workspacePath = toolWorkspace(this.ctx);
    if (!workspacePath) {
      this.phase = { kind: 'no-workspace' };
      this.draw();
      return;
    }
    this.phase = { kind: 'connecting' };
    this.draw();
    try {
      const state = await requests.loadWorkspaceTools(workspacePath, this.wait);
      if (generation !== this.generation) return;
      this.ctx.state.workspaceToolState = state;
      this.phase = { kind: 'ready' };
      this.draw();
      void this.git.load(state.workspacePath);
    } catch (error) {
      if (generation !== this.generation) return;
      this.phase = { kind: 'error', error: errorMessage(error, 'Unable to load tools') };
      this.draw();
    }
  }

  private draw(): void {
    if (!this.container) return;
    render(this.template(), this.container);
  }

  private template(): TemplateResult {
    const state = this.ctx.state.workspaceToolState;
    switch (this.phase.kind) {
      case 'no-workspace':
        return noWorkspaceCard(this.handlers);
      case 'connecting':
        return connectingCard();
      case 'error':
        return loadErrorCard(this.phase.error, this.handlers);
    }
    if (!state) return connectingCard();
    const git = this.git;
    return loadoutView({
      state,
      workstationId: this.workstationId,
      discovered: this.ctx.state.discoveredMcp,
      scanning: this.scanning,
      gitBlock: gitControlView({
        model: git.model,
        extras: (lane) => ({
          dirty: git.dirtyLanes.has(lane.id),
          baseBranch: git.baseOf(lane),
          setup: git.setups.get(lane.id),
          comments: git.commentsOf(lane.id),
        }),
        review: git.review,
        on: {
          connect: () => void git.connect(),
          createLane: () => void git.createLane(),
          run: (laneId, action) => void git.run(laneId, action),
          review: (laneId) => void git.showReview(laneId),
          closeReview: () => git.closeReview(),
          comment: (anchor) => git.comment(anchor),
          dropComment: (index) => git.dropComment(index),
          sendComments: () => git.sendComments(),
        },
      }),
      on: this.handlers,
    });
  }

  /** Installs a tool on the shown desk, or removes it from there (its workspace flag stays). */
  async toggleStationTool(toolId: string): Promise<void> {
    const state = this.ctx.state.workspaceToolState;
    const tool = state?.tools.find((candidate) => candidate.id === toolId);
    const desk = this.workstationId;
    if (!state || !tool || !desk) return;
    const on = tool.installedWorkstationIds.includes(desk);
    const desks = on ? tool.installedWorkstationIds.filter((id) => id !== desk) : [...tool.installedWorkstationIds, desk];
    const worker = this.ctx.state.selectedWorkerId;
    const allowed = tool.allowedWorkerIds.length ? tool.allowedWorkerIds : worker ? [worker] : [];
    try {
      this.ctx.state.workspaceToolState = await requests.saveWorkspaceTool({
        workspacePath: state.workspacePath,
        toolId,
        enabled: on ? tool.installed : true,
        allowedWorkerIds: allowed,
        installedWorkstationIds: desks,
      });
      this.draw();
      this.ctx.notify(on ? 'Software removed from workstation' : 'Software installed on workstation', 'success');
    } catch (error) {
      this.ctx.notify(errorMessage(error, 'Unable to update workstation'), 'info');
    }
  }

  /** "Discover local tools". */
  async scan(): Promise<void> {
    const state = this.ctx.state.workspaceToolState;
    if (!state || !this.workstationId) return;
    this.scanning = true;
    this.draw();
    try {
      const servers = await requests.discoverMcp(state.workspacePath);
      this.ctx.state.discoveredMcp = servers;
      this.ctx.notify(`${servers.length} local MCP server${servers.length === 1 ? '' : 's'} discovered`, 'success');
    } catch (error) {
      this.ctx.notify(errorMessage(error, 'Discovery failed'), 'info');
    } finally {
      this.scanning = false;
      this.draw();
    }
  }

  async installDiscoveredMcp(serverId: string): Promise<void> {
    const server = this.ctx.state.discoveredMcp.find((candidate) => candidate.id === serverId);
    const state = this.ctx.state.workspaceToolState;
    if (!server || !state || !this.workstationId) return;
    const worker = this.ctx.state.selectedWorkerId;
    try {
      this.ctx.state.workspaceToolState = await requests.installMcp({
        ...server,
        workspacePath: state.workspacePath,
        installedWorkstationIds: [this.workstationId],
        allowedWorkerIds: worker ? [worker] : [],
      });
      this.draw();
      this.ctx.notify(`${server.name} installed on workstation`, 'success');
    } catch (error) {
      this.ctx.notify(errorMessage(error, 'Installation failed'), 'info');
    }
  }

  /** "Select workspace", "Choose project", "Change workspace". */
  async pickToolWorkspace(): Promise<void> {
    try {
      const folder = await pickWorkspaceFolder();
      if (!folder) return;
      this.ctx.settings.writeText(SettingsKeys.workspace, folder);
      this.ctx.settings.writeText(SettingsKeys.campaignWorkspace, folder);
      this.ctx.state.workspaceToolState = undefined;
      this.container = null; // the loadout reloads for the new folder
      // The hub when nothing is selected, else the selection's Overview, where an open loadout reloads.
      this.ctx.renderWorker();
      if (this.ctx.state.selectedWorkerId) this.ctx.showInventoryView('overview');
    } catch (error) {
      this.ctx.notify(errorMessage(error, 'Folder picker failed'), 'info');
    }
  }
}
