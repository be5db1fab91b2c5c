import { html, nothing, type TemplateResult } from 'lit-html';
import type { DiscoveredMcpServer, WorkspaceToolRecord, WorkspaceToolState } from '@tellaro/protocol/workspace-tools';

export interface LoadoutHandlers {
  pickWorkspace(): void;
  retry(): void;
  scan(): void;
  installDiscovered(serverId: string): void;
  toggleTool(toolId: string): void;
}

export function noWorkspaceCard(on: LoadoutHandlers): TemplateResult {
  return html`<div class="ws-tools-card ws-tools-empty" data-tools-phase="no-workspace">
    <span class="ws-tools-glyph">▱</span>
    <strong>Connect a project folder</strong>
    <p>Choose the workspace this workstation should operate in before installing software.</p>
    <button type="button" data-action="tools-pick-workspace" @click=${on.pickWorkspace}>Select workspace</button>
  </div>`;
}

export function connectingCard(): TemplateResult {
  return html`<div class="ws-tools-card" data-tools-phase="connecting">Connecting to workstation software…</div>`;
}

/** The recoverable card: the workspace itself is the problem, or the companion is. */
export function loadErrorCard(error: string | undefined, on: LoadoutHandlers): TemplateResult {
  const text = error || 'Unable to load tools';
  const workspaceProblem = /does not exist|workspace/i.test(text);
  return html`<div class="ws-tools-card ws-tools-error" data-tools-phase="error">
    <span class="ws-tools-glyph">↻</span>
    <strong>${workspaceProblem ? 'Workspace needs attention' : 'Companion reconnecting'}</strong>
    <p data-tools-error>${text}</p>
    <div class="ws-tools-row">
      <button type="button" data-action="tools-retry" @click=${on.retry}>Retry</button>
      <button type="button" data-action="tools-pick-workspace" @click=${on.pickWorkspace}>
        ${workspaceProblem ? 'Choose project' : 'Change workspace'}</button>
    </div>
  </div>`;
}

function discoveredCard(server: DiscoveredMcpServer, on: LoadoutHandlers): TemplateResult {
  const button =
    server.status === 'offline'
      ? html`<button type="button" disabled>Offline</button>`
      : server.status === 'disabled'
        ? html`<button type="button" disabled>Disabled</button>`
        : html`<button type="button" data-action="mcp-install" @click=${() => on.installDiscovered(server.id)}>＋ Install on desk</button>`;
  return html`<div class="ws-tool-card" data-mcp-server=${server.id}>
    <span class="ws-tool-icon">${server.icon}</span>
    <div class="ws-tool-text">
      <small class="ws-tool-state">${server.status.replace(/-/g, ' ')}</small>
      <strong>${server.name}</strong>
      <small>${server.transport.toUpperCase()} · ${server.scope} configuration</small>
      ${server.status === 'offline' || server.status === 'disabled'
        ? nothing
        : html`<small data-mcp-everywhere>On for every Codex session, from your Codex configuration</small>`}
    </div>
    ${button}
  </div>`;
}

function toolCard(tool: WorkspaceToolRecord, workstationId: string, on: LoadoutHandlers): TemplateResult {
  const onDesk = tool.installedWorkstationIds.includes(workstationId);
  const tag = onDesk ? 'On workstation' : tool.installed ? 'In workspace' : 'Available';
  const button = tool.available
    ? html`<button type="button" data-action="tool-toggle" @click=${() => on.toggleTool(tool.id)}>${onDesk ? 'Remove' : '＋ Install'}</button>`
    : html`<button type="button" disabled>Connector required</button>`;
  return html`<div class="ws-tool-card" data-tool-id=${tool.id}>
    <span class="ws-tool-icon">${tool.icon}</span>
    <div class="ws-tool-text">
      <small class="ws-tool-state" data-tool-state>${tag}</small>
      <strong>${tool.name}</strong>
      <p>${tool.description}</p>
      <span class="ws-tool-tags">${tool.capabilities.slice(0, 2).map((c) => html`<em>${c}</em>`)}</span>
    </div>
    ${button}
  </div>`;
}

/** The loadout for one workstation, top to bottom; the repository control fills its own block. */
export function loadoutView(options: {
  state: WorkspaceToolState;
  workstationId: string;
  discovered: readonly DiscoveredMcpServer[];
  scanning: boolean;
  gitBlock: TemplateResult;
  on: LoadoutHandlers;
}): TemplateResult {
  const { state, workstationId, on } = options;
  const onDesk = state.tools.filter((tool) => tool.installedWorkstationIds.includes(workstationId)).length;
  const known = new Set(state.tools.map((tool) => tool.id));
  const discovered = options.discovered.filter((server) => !known.has(server.id));
  return html`<div class="ws-loadout" data-tools-phase="ready">
    <header class="ws-loadout-head">
      <div><small class="wp-eyebrow">Workstation software</small><h4>Tool Loadout</h4>
        <p>Install capabilities directly on this desk. Agent access rules still apply.</p></div>
      <span class="ws-loadout-count" data-installed-count>${onDesk} installed</span>
    </header>
    <div class="ws-workspace-path" title=${state.workspacePath}>▱ <span>${state.workspacePath}</span></div>
    ${options.gitBlock}
    <button type="button" class="ws-scan" data-action="mcp-scan" ?disabled=${options.scanning} @click=${on.scan}>
      <span>⌁</span><span><strong>Discover local tools</strong><small>Scan Codex MCP configuration</small></span>
      <em>${options.scanning ? 'Scanning…' : 'Scan'}</em></button>
    ${discovered.length
      ? html`<section class="ws-discovered"><h5>Discovered MCP servers <small>${discovered.length} found</small></h5>
          ${discovered.map((server) => discoveredCard(server, on))}</section>`
      : nothing}
    <div class="ws-tool-list">${state.tools.map((tool) => toolCard(tool, workstationId, on))}</div>
  </div>`;
}
