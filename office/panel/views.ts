export type PanelViewId =
  | 'overview'
  | 'inventory'
  | 'work'
  | 'dialogue'
  | 'loops'
  | 'skills'
  | 'tools'
  | 'activity'
  | 'details';

export interface PanelViewDef {
  id: PanelViewId;
  glyph: string;
  label: string;
  ariaLabel?: string;
  /** The one worker whose view bar has this button. */
  onlyFor?: string;
}

/** The view bar, in its order. */
export const PANEL_VIEWS: readonly PanelViewDef[] = [
  { id: 'overview', glyph: '⌂', label: 'Overview' },
  { id: 'inventory', glyph: '▣', label: 'Inventory' },
  { id: 'work', glyph: '▤', label: 'Work' },
  { id: 'dialogue', glyph: '▥', label: 'Inbox' },
  { id: 'loops', glyph: '↻', label: 'Loops', onlyFor: 'jordan' },
  { id: 'skills', glyph: '◇', label: 'Skills' },
  { id: 'tools', glyph: '⌁', label: 'Tools' },
  { id: 'activity', glyph: '⌁', label: 'Activity' },
  { id: 'details', glyph: '⚙', label: 'Debug', ariaLabel: 'Debug and diagnostics' },
];

/** Views in which the composer, face editor and attention card step aside. */
const WORKER_FACING_VIEWS: readonly PanelViewId[] = ['overview', 'work', 'dialogue', 'activity', 'details'];
/** Views that the open action composer replaces. */
const COMPOSER_VIEWS: readonly PanelViewId[] = ['inventory', 'loops', 'skills', 'tools'];

/** The buttons of a worker's view bar. */
export function viewsFor(workerId: string): PanelViewDef[] {
  return PANEL_VIEWS.filter((v) => !v.onlyFor || v.onlyFor === workerId);
}

/** A view the worker's page has; one it lacks (Loops away from Justin's page) shows the Inventory. */
export function viewOf(workerId: string, view: PanelViewId): PanelViewId {
  return viewsFor(workerId).some((v) => v.id === view) ? view : 'inventory';
}

export interface ViewVisibility {
  /** The one view section that is visible, or none. */
  section: PanelViewId | null;
  composer: boolean;
  attention: boolean;
  faceEditor: boolean;
}

/** Which parts of the worker details are visible in a view. */
export function viewVisibility(view: PanelViewId, composerOpen: boolean): ViewVisibility {
  const asides = !WORKER_FACING_VIEWS.includes(view);
  const composerReplaces = composerOpen && COMPOSER_VIEWS.includes(view);
  return {
    section: composerReplaces ? null : view,
    composer: composerOpen && asides,
    attention: asides,
    faceEditor: asides,
  };
}

/**
 * Applies a view to rendered worker details: sections carry data-view-section,
 * the asides data-aside, the view bar buttons data-view.
 */
export function applyView(container: ParentNode, view: PanelViewId, composerOpen: boolean): HTMLElement | null {
  const vis = viewVisibility(view, composerOpen);
  let shown: HTMLElement | null = null;
  for (const section of container.querySelectorAll<HTMLElement>('[data-view-section]')) {
    const visible = section.dataset.viewSection === vis.section;
    section.hidden = !visible;
    if (visible) shown = section;
  }
  for (const aside of container.querySelectorAll<HTMLElement>('[data-aside]')) {
    const kind = aside.dataset.aside as 'composer' | 'attention' | 'faceEditor';
    aside.hidden = !vis[kind] && aside.dataset.blocking !== 'true';
  }
  for (const button of container.querySelectorAll<HTMLElement>('[data-view]')) {
    const active = button.dataset.view === view;
    button.classList.toggle('active', active);
    button.setAttribute('aria-pressed', String(active));
  }
  return vis.composer && vis.section === null
    ? container.querySelector<HTMLElement>('[data-aside="composer"]')
    : shown;
}
