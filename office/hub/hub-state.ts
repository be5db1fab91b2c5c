import type { ComposerDraft } from './campaigns/campaign-tab';
import type { CampaignTemplateId } from './campaigns/campaign-model';

export const HUB_TABS = [
  { id: 'overview', glyph: '⌂', label: 'Overview' },
  { id: 'studio', glyph: '✥', label: 'Studio' },
  { id: 'campaigns', glyph: '◫', label: 'Campaigns' },
  { id: 'milestones', glyph: '⚑', label: 'Milestones' },
  { id: 'employees', glyph: '♟', label: 'Employees' },
  { id: 'workstations', glyph: '▱', label: 'Workstations' },
  { id: 'settings', glyph: '⚙', label: 'Settings' },
] as const;

export type HubTabId = (typeof HUB_TABS)[number]['id'];

export type ProfileField = 'name' | 'company' | 'purpose' | 'mission';

/** What the hub remembers between renders; everything else is rebuilt from the stores and the campaign state. */
export interface HubState {
  officeTab: HubTabId;
  campaignTemplateType: CampaignTemplateId;
  campaignComposerOpen: boolean;
  /** Composer values typed and not yet sent, kept across every re-render. */
  composer: ComposerDraft;
  /** Office profile values typed and not yet saved, kept across every re-render. */
  profile: Partial<Record<ProfileField, string>>;
}

export function initialHubState(): HubState {
  return { officeTab: 'overview', campaignTemplateType: 'marketing', campaignComposerOpen: false, composer: {}, profile: {} };
}
