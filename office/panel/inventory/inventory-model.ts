import { SettingsKeys, type Settings } from '../../core/settings';
import type { LaneAction, LaneProfile } from '../collaborators';

export const INVENTORY_CAPACITY = 24;

export type InventoryCategory = 'skill' | 'tool';
export type InventoryFilter = 'all' | 'skill' | 'loop' | 'tool';

export interface CustomInventoryItem {
  id: string;
  category: InventoryCategory;
  name: string;
  description: string;
}

export function loadCustomItems(settings: Settings, workerId: string): CustomInventoryItem[] {
  const stored = settings.readJson<unknown>(SettingsKeys.customInventory(workerId), []);
  return Array.isArray(stored)
    ? (stored.filter((i) => i && typeof i === 'object' && typeof i.name === 'string') as CustomInventoryItem[])
    : [];
}

export function saveCustomItems(settings: Settings, workerId: string, items: CustomInventoryItem[]): void {
  settings.writeJson(SettingsKeys.customInventory(workerId), items);
}

/** Filled segments of a skill's six-segment meter. */
export function levelSegments(level: string | undefined): number {
  switch (level) {
    case 'Intermediate':
      return 3;
    case 'Advanced':
      return 5;
    case 'Expert':
      return 6;
    default:
      return 2;
  }
}

export function percentOf(n: number, capacity = INVENTORY_CAPACITY): number {
  return Math.round((n / capacity) * 100);
}

/** One inventory card, whichever view shows it. */
export interface InventoryCard {
  category: InventoryCategory | 'loop';
  name: string;
  glyph?: string;
  icon?: string;
  detail: string;
  level?: string;
  meter?: number;
  custom?: boolean;
}

export function skillCards(profile: LaneProfile, custom: readonly CustomInventoryItem[]): InventoryCard[] {
  return [
    ...profile.skills.map<InventoryCard>((s) => ({
      category: 'skill',
      name: s.name,
      icon: s.icon,
      detail: s.level ?? s.status ?? '',
      level: s.level,
      meter: levelSegments(s.level),
    })),
    ...custom
      .filter((c) => c.category === 'skill')
      .map<InventoryCard>((c) => ({ category: 'skill', name: c.name, glyph: '◆', detail: c.description, custom: true })),
  ];
}

export function toolCards(profile: LaneProfile, custom: readonly CustomInventoryItem[]): InventoryCard[] {
  return [
    { category: 'tool', name: 'Codex', icon: 'terminal', detail: 'Connected' },
    ...profile.tools
      .filter((t) => t.name !== 'Codex')
      .map<InventoryCard>((t) => ({ category: 'tool', name: t.name, icon: t.icon, detail: 'Through Codex' })),
    ...custom
      .filter((c) => c.category === 'tool')
      .map<InventoryCard>((c) => ({ category: 'tool', name: c.name, glyph: '⌁', detail: c.description, custom: true })),
  ];
}

/** Counts shown in the Skills and Tools headers: the lane's own skills, and its tools plus Codex. */
export function skillCount(profile: LaneProfile): number {
  return profile.skills.length;
}

export function toolCount(profile: LaneProfile): number {
  return profile.tools.length + 1;
}

/** The lane's first two tools other than Codex, equipped beside it. */
export function equippedTools(profile: LaneProfile): string[] {
  return profile.tools.filter((t) => t.name !== 'Codex').slice(0, 2).map((t) => t.name);
}

export function unifiedCards(
  profile: LaneProfile,
  custom: readonly CustomInventoryItem[],
  loops: readonly InventoryCard[] = [],
): InventoryCard[] {
  return [...skillCards(profile, custom), ...toolCards(profile, custom), ...loops];
}

/** `loops` counts loop items shown beside the cards (Justin's loops, which are not cards). */
export function unifiedCounts(cards: readonly InventoryCard[], loops = 0) {
  const all = cards.length + loops;
  return {
    all,
    skill: cards.filter((c) => c.category === 'skill').length,
    loop: cards.filter((c) => c.category === 'loop').length + loops,
    tool: cards.filter((c) => c.category === 'tool').length,
    fill: Math.min(100, percentOf(all)),
  };
}

/** Shows only the filter's category (all for "all") and marks its tab; no render needed. */
export function applyInventoryFilter(container: ParentNode, filter: InventoryFilter): void {
  for (const item of container.querySelectorAll<HTMLElement>('[data-inventory-category]')) {
    item.hidden = filter !== 'all' && item.dataset.inventoryCategory !== filter;
  }
  for (const tab of container.querySelectorAll<HTMLElement>('[data-inventory-filter]')) {
    const active = tab.dataset.inventoryFilter === filter;
    tab.classList.toggle('active', active);
    tab.setAttribute('aria-selected', String(active));
  }
}

/**
 * The lane action an inventory item opens: one whose name and the item's name
 * contain each other, else one needing a capability the item provides, else
 * the first enabled one.
 */
export function actionForItem(profile: LaneProfile, itemName: string): LaneAction | undefined {
  const name = itemName.toLowerCase();
  const byName = profile.actions.find((a) => {
    const action = a.name.toLowerCase();
    return action.includes(name) || name.includes(action);
  });
  if (byName) return byName;
  const source = [...profile.skills, ...profile.tools].find((s) => s.name.toLowerCase() === name);
  const provided = source?.capabilities ?? [];
  return (
    profile.actions.find((a) => a.enabled && a.requiredCapabilities.some((c) => provided.includes(c))) ??
    profile.actions.find((a) => a.enabled)
  );
}
