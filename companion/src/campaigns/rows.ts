import type { CampaignOperation, CampaignRecord, MilestoneEntry, MilestoneRecord, StateOperation } from '@tellaro/protocol/campaigns';

export interface CampaignRow {
  id: string;
  campaign_type: CampaignRecord['campaignType'];
  title: string;
  objective: string;
  status: CampaignRecord['status'];
  mode: CampaignRecord['mode'];
  allow_external_delivery: 0 | 1;
  workspace_path: string | null;
  created_at: string;
  completed_at: string | null;
}

export interface OperationRow {
  id: string;
  campaign_id: string;
  worker_id: string;
  title: string;
  type: string;
  stage: number;
  status: CampaignOperation['status'];
  result: string | null;
  error: string | null;
  artifact_path: string | null;
  execution_id: string | null;
  created_at: string;
  updated_at: string;
}

/** An operation as the state and a worker's work history read it: the start of the result and the whole length. */
export interface StateOperationRow extends Omit<OperationRow, 'execution_id' | 'created_at'> {
  result_length: number | null;
}

export interface MilestoneRow {
  id: string;
  campaign_id: string | null;
  operation_id: string | null;
  title: string;
  type: string;
  source: string;
  content: string | null;
  /** Set when `content` was read as a preview: characters of the whole text. */
  content_length?: number | null;
  artifact_path: string | null;
  workspace_path: string | null;
  created_at: string;
}

/** A milestone read with what the timeline shows of its campaign and operation. */
export interface MilestoneEntryRow extends MilestoneRow {
  campaign_title: string | null;
  worker_id: string | null;
}

/** Absent rather than null: the answer's optional fields are left out when empty. */
function present<T>(value: T | null): T | undefined {
  return value === null ? undefined : value;
}

export function campaignFromRow(row: CampaignRow): CampaignRecord {
  return {
    id: row.id,
    campaignType: row.campaign_type,
    title: row.title,
    objective: row.objective,
    status: row.status,
    mode: row.mode,
    allowExternalDelivery: row.allow_external_delivery === 1,
    workspacePath: present(row.workspace_path),
    createdAt: row.created_at,
    completedAt: present(row.completed_at),
  };
}

export function operationFromRow(row: Omit<OperationRow, 'execution_id' | 'created_at'>): CampaignOperation {
  return {
    id: row.id,
    campaignId: row.campaign_id,
    workerId: row.worker_id,
    title: row.title,
    type: row.type,
    status: row.status,
    stage: row.stage,
    result: present(row.result),
    error: present(row.error),
    artifactPath: present(row.artifact_path),
    updatedAt: row.updated_at,
  };
}

export function stateOperationFromRow(row: StateOperationRow): StateOperation {
  return { ...operationFromRow(row), resultLength: present(row.result_length) };
}

export function milestoneFromRow(row: MilestoneRow): MilestoneRecord {
  return {
    id: row.id,
    campaignId: present(row.campaign_id),
    operationId: present(row.operation_id),
    title: row.title,
    type: row.type,
    source: row.source,
    content: present(row.content),
    contentLength: present(row.content_length ?? null),
    artifactPath: present(row.artifact_path),
    workspacePath: present(row.workspace_path),
    createdAt: row.created_at,
  };
}

export function milestoneEntryFromRow(row: MilestoneEntryRow): MilestoneEntry {
  return { ...milestoneFromRow(row), campaignTitle: present(row.campaign_title), workerId: present(row.worker_id) };
}
