import type { StateOperation, StateCampaign, CampaignStateReply, MilestoneEntry, MilestoneRecord } from '@tellaro/protocol/campaigns';

export const CAMPAIGN_TEMPLATES = [
  {
    id: 'marketing',
    glyph: '◫',
    name: 'Marketing Launch',
    line: 'Social, landing page, email and SEO',
    title: 'Marketing launch campaign',
    objective: 'Launch and promote the offer across key marketing channels.',
  },
  {
    id: 'software',
    glyph: '</>',
    name: 'Build Software',
    line: 'Requirements, implementation, tests and release',
    title: 'Software build project',
    objective: 'Plan, build, test, and document a working software feature.',
  },
  {
    id: 'document',
    glyph: '▤',
    name: 'Create Document',
    line: 'Research, writing, layout and review',
    title: 'Document production',
    objective: 'Research, write, design, and review a polished document.',
  },
  {
    id: 'brand-kit',
    glyph: '◇',
    name: 'Brand Kit',
    line: 'Strategy, identity, voice and guidelines',
    title: 'Brand kit project',
    objective: 'Create a cohesive brand strategy, identity, voice, and guidelines.',
  },
  {
    id: 'advertising',
    glyph: '◎',
    name: 'Ad Campaign',
    line: 'Audience, copy, creative and measurement',
    title: 'Advertising campaign',
    objective: 'Develop an audience-backed advertising concept, copy, creative, and measurement plan.',
  },
] as const;

export type CampaignTemplateId = (typeof CAMPAIGN_TEMPLATES)[number]['id'];

export { campaignIcon as workerIcon } from '../../core/roster/campaign-icons';

export const words = (snake: string) => snake.replace(/_/g, ' ');

export { previewOf } from '@tellaro/protocol/campaigns';

export type CampaignScreen = 'loading' | 'ready' | 'active' | 'finished';

/** What the Campaigns tab shows, derived from the state and whether the user asked for the composer. */
export interface CampaignView {
  screen: CampaignScreen;
  active?: StateCampaign;
  latest?: StateCampaign;
  /** The active campaign's operations, for its cards. */
  operations: StateOperation[];
  /** The active campaign's progress, from its figures. */
  done: number;
  total: number;
  composerOpen: boolean;
}

export function campaignView(state: CampaignStateReply | undefined, composerOpen: boolean): CampaignView {
  if (!state) return { screen: 'loading', operations: [], done: 0, total: 0, composerOpen };
  const active = state.campaigns.find((c) => c.status === 'active');
  const latest = state.campaigns[0];
  if (active) {
    const operations = state.operations.filter((o) => o.campaignId === active.id);
    // Seeing an active campaign closes a composer the user had asked for.
    return { screen: 'active', active, latest, operations, done: active.doneCount, total: active.operationCount, composerOpen: false };
  }
  const finished = latest?.status === 'completed' && !composerOpen;
  return { screen: finished ? 'finished' : 'ready', latest, operations: [], done: 0, total: 0, composerOpen };
}

export type OperationButton = 'draft' | 'edit' | 'approve' | 'reject' | 'regenerate' | 'test' | 'send';

/** The actions offered under an operation, in the order they are shown. */
export function operationButtons(op: StateOperation, connected: boolean): OperationButton[] {
  const has = Boolean(op.result);
  const s = op.status;
  const rules: [OperationButton, boolean][] = [
    ['draft', s === 'ready' || s === 'failed' || s === 'rejected'],
    ['edit', has],
    ['approve', has && (s === 'drafted' || s === 'awaiting_approval')],
    ['reject', has && (s === 'drafted' || s === 'awaiting_approval' || s === 'approved')],
    ['regenerate', has],
    ['test', has && connected],
    ['send', has && connected && (s === 'approved' || s === 'completed' || s === 'failed')],
  ];
  return rules.filter(([, shown]) => shown).map(([button]) => button);
}

/** Milestones newest first (dates compared as text), with the figures above the timeline. */
export function milestoneTimeline(entries: readonly MilestoneEntry[]) {
  const milestones = [...entries].sort((a, b) => (a.createdAt < b.createdAt ? 1 : a.createdAt > b.createdAt ? -1 : 0));
  const campaigns = new Set(milestones.map((m) => m.campaignId).filter((id): id is string => Boolean(id)));
  const contributors = new Set(milestones.map((m) => m.workerId).filter((id): id is string => Boolean(id)));
  return { milestones, campaigns: campaigns.size, contributors: contributors.size };
}

export function milestoneDate(m: MilestoneRecord): string {
  const date = new Date(m.createdAt);
  return Number.isNaN(date.getTime())
    ? m.createdAt
    : date.toLocaleDateString(undefined, { month: 'short', day: 'numeric', year: 'numeric' });
}

/**
 * The completion screen of a finished campaign: its figures as the companion
 * counted them, and its completed operations (the state carries the latest
 * campaign's) for the chips and the deliverables.
 */
export function completionSummary(state: CampaignStateReply, campaign: StateCampaign) {
  const completed = state.operations.filter((o) => o.campaignId === campaign.id && o.status === 'completed');
  const workers = [...new Set(completed.map((o) => o.workerId))];
  return {
    completed,
    workers,
    jobs: campaign.completedCount,
    contributors: campaign.contributorCount,
    files: campaign.savedFileCount,
  };
}
