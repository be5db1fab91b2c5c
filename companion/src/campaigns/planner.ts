import type { CampaignType } from '@tellaro/protocol/campaigns';
import type { TaskType } from '@tellaro/protocol/task-types';
import type { PlannedOperation } from './store.js';

/**
 * How each campaign type splits into operations. A stage runs only once the
 * stages before it are done, and each operation belongs to one worker, whose
 * strengths it follows: research maya, copy sam, visuals lena, planning
 * jordan, building and testing alex.
 */
const PLANS: Record<CampaignType, PlannedOperation[]> = {
  marketing: [
    { stage: 0, workerId: 'maya', type: 'market_research', title: 'Research the audience and channels' },
    { stage: 0, workerId: 'jordan', type: 'launch_plan', title: 'Plan the launch calendar' },
    { stage: 1, workerId: 'sam', type: 'social_posts', title: 'Write the social posts' },
    { stage: 1, workerId: 'lena', type: 'landing_page', title: 'Design the landing page' },
    { stage: 2, workerId: 'sam', type: 'email_sequence', title: 'Write the launch emails' },
    { stage: 2, workerId: 'maya', type: 'seo_brief', title: 'Write the SEO brief' },
  ],
  software: [
    { stage: 0, workerId: 'jordan', type: 'requirements', title: 'Write the requirements and plan' },
    { stage: 1, workerId: 'alex', type: 'implementation', title: 'Build the feature' },
    { stage: 2, workerId: 'alex', type: 'tests', title: 'Test the feature' },
    { stage: 2, workerId: 'sam', type: 'documentation', title: 'Document the feature' },
    { stage: 3, workerId: 'jordan', type: 'release_notes', title: 'Prepare the release notes' },
  ],
  document: [
    { stage: 0, workerId: 'maya', type: 'research', title: 'Research the subject' },
    { stage: 1, workerId: 'sam', type: 'draft', title: 'Write the document' },
    { stage: 2, workerId: 'lena', type: 'layout', title: 'Lay out the document' },
    { stage: 3, workerId: 'jordan', type: 'review', title: 'Review the document' },
  ],
  'brand-kit': [
    { stage: 0, workerId: 'maya', type: 'brand_strategy', title: 'Research and write the brand strategy' },
    { stage: 1, workerId: 'lena', type: 'visual_identity', title: 'Design the visual identity' },
    { stage: 1, workerId: 'sam', type: 'brand_voice', title: 'Define the brand voice' },
    { stage: 2, workerId: 'jordan', type: 'brand_guidelines', title: 'Assemble the brand guidelines' },
  ],
  advertising: [
    { stage: 0, workerId: 'maya', type: 'audience_research', title: 'Research the audience' },
    { stage: 1, workerId: 'sam', type: 'ad_copy', title: 'Write the ad copy' },
    { stage: 1, workerId: 'lena', type: 'ad_creative', title: 'Design the ad creative' },
    { stage: 2, workerId: 'jordan', type: 'measurement_plan', title: 'Plan the measurement' },
  ],
};

export function planOperations(campaignType: CampaignType): PlannedOperation[] {
  return PLANS[campaignType].map((step) => ({ ...step }));
}

export interface Lane {
  taskType: TaskType;
  capability: string;
}

/**
 * The lane a worker's campaign runs go through. Each may write in the project
 * (Codex may draft files beside its answer); maya's research only reads.
 */
const LANES: Record<string, Lane> = {
  maya: { taskType: 'research', capability: 'web.search' },
  sam: { taskType: 'content', capability: 'content.create' },
  lena: { taskType: 'design', capability: 'design.create' },
  jordan: { taskType: 'project', capability: 'project.plan' },
  alex: { taskType: 'development', capability: 'code.write' },
};

export function laneOf(workerId: string): Lane {
  return LANES[workerId] ?? { taskType: 'project', capability: 'analysis.synthesize' };
}
