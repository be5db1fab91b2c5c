import type { GitLane } from '@tellaro/protocol/git-lanes';
import type { DiscoveredMcpServer, WorkspaceToolState } from '@tellaro/protocol/workspace-tools';
import { SettingsKeys, type Settings } from '../core/settings';
import type { CreatorState } from './inventory/inventory-creator';
import type { InventoryFilter } from './inventory/inventory-model';
import type { LoopBuilderState } from './loops/loop-builder-view';
import type { PanelViewId } from './views';

/** What the panel remembers between renders; everything else is rebuilt from the stores. */
export interface PanelState {
  selectedWorkerId: string | null;
  selectedWorkstationId: string | null;
  activeActionId: string | null;
  diagnosticsEnabled: boolean;
  panelCollapsed: boolean;
  creator: CreatorState | null;
  categoryPickerOpen: boolean;
  /** The open loop builder, if any. */
  loopBuilder: LoopBuilderState | null;
  /** The loop the builder saved last: its card is marked, as it lands at the end of a long list. */
  savedLoopId: string | null;
  inventoryFilter: InventoryFilter;
  activeView: PanelViewId;
  /** The attention card's review is unfolded. */
  reviewOpen: boolean;
  /** An approval answer is on its way. */
  approvalBusy: boolean;
  /** The workstation overview's "Configure" toggle is on. */
  workstationToolsOpen: boolean;
  /** The companion's last answer for the tool loadout's workspace. */
  workspaceToolState: WorkspaceToolState | undefined;
  /** The last MCP scan, kept across workstations until the next scan. */
  discoveredMcp: DiscoveredMcpServer[];
  /** The lanes of the workspace last inspected. */
  gitLanes: GitLane[];
}

export function initialPanelState(settings: Settings): PanelState {
  return {
    selectedWorkerId: null,
    selectedWorkstationId: null,
    activeActionId: null,
    diagnosticsEnabled: false,
    panelCollapsed: settings.readText(SettingsKeys.workerPanelCollapsed) === 'true',
    creator: null,
    categoryPickerOpen: false,
    loopBuilder: null,
    savedLoopId: null,
    inventoryFilter: 'all',
    activeView: 'inventory',
    reviewOpen: false,
    approvalBusy: false,
    workstationToolsOpen: false,
    workspaceToolState: undefined,
    discoveredMcp: [],
    gitLanes: [],
  };
}
