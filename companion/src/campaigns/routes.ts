import fs from 'node:fs';
import path from 'node:path';
import {
  CreateCampaignBody,
  DeliverBody,
  OperationActionBody,
  OperationIdParams,
  WorkerOperationsQuery,
  type MilestonesReply,
  type OperationReply,
  type WorkerOperationsReply,
  type OperationResultReply,
  type DeliverReply,
  type MigrateReply,
  type TickReply,
} from '@tellaro/protocol/campaigns';
import { IdParams, type OkReply } from '@tellaro/protocol/common';
import { ROUTES } from '@tellaro/protocol/paths';
import { singleLine } from '@tellaro/protocol/single-line';
import type { CompanionServer } from '../http/companion-server.js';
import { HttpError } from '../http/errors.js';
import type { CampaignDelivery } from './delivery.js';
import type { CampaignEngine } from './engine.js';
import { planOperations } from './planner.js';
import type { CampaignStore } from './store.js';

const ok: OkReply = { ok: true };

function existingFolder(folder: string): string {
  const resolved = path.resolve(folder.trim());
  let isFolder = false;
  try {
    isFolder = fs.statSync(resolved).isDirectory();
  } catch {
    isFolder = false;
  }
  if (!path.isAbsolute(folder.trim()) || !isFolder) throw new HttpError(400, `The project folder ${folder} does not exist.`);
  return resolved;
}

/**
 * An answer served from its version: the entity tag names the version, and
 * the body is serialized once per version, so every view polling without a
 * tag (or a second view) costs no rebuild.
 */
function versionedBody(tag: string, version: () => number, read: () => { version: number; body: string }) {
  const etagOf = (v: number) => `"${tag}-${v}"`;
  let serialized: { version: number; body: string } | undefined;
  return (ifNoneMatch: string | undefined): { etag: string; body?: string } => {
    const current = version();
    if (ifNoneMatch === etagOf(current)) return { etag: etagOf(current) };
    // The version read inside the same transaction as the lists names exactly what is sent.
    if (serialized?.version !== current) serialized = read();
    return { etag: etagOf(serialized.version), body: serialized.body };
  };
}

export interface CampaignRouteDeps {
  store: CampaignStore;
  engine: CampaignEngine;
  delivery: CampaignDelivery;
  /** Imports older milestones from the import folder; how many were new. */
  importMilestones: () => number;
}

export function campaignRoutes(app: CompanionServer, { store, engine, delivery, importMilestones }: CampaignRouteDeps): void {
  const polled = [
    { path: ROUTES.campaignState, answer: versionedBody('campaigns', () => store.version(), () => store.stateBody()) },
    {
      path: ROUTES.campaignMilestones,
      answer: versionedBody('milestones', () => store.milestonesVersion(), () => {
        const timeline = store.milestones() satisfies MilestonesReply;
        return { version: timeline.version, body: JSON.stringify(timeline) };
      }),
    },
  ];
  for (const { path: route, answer } of polled) {
    // The office polls these every 2 s while their tab is open: logging each poll would grow companion.log without end.
    app.get(route, { logLevel: 'warn' }, async (request, reply) => {
      const ifNoneMatch = request.headers['if-none-match'];
      const { etag, body } = answer(typeof ifNoneMatch === 'string' ? ifNoneMatch : undefined);
      reply.header('etag', etag).header('cache-control', 'no-cache');
      if (body === undefined) return reply.code(304).send();
      return reply.type('application/json; charset=utf-8').send(body);
    });
  }

  // The state carries previews; the result dialog, an edit and a forward read the whole text here.
  app.get(ROUTES.campaignOperationResult, { schema: { params: OperationIdParams } }, async (request) => {
    const answer = store.fullResult(request.params.id);
    if (!answer) throw new HttpError(404, `There is no campaign operation ${request.params.id}.`);
    return answer satisfies OperationResultReply;
  });

  // Earlier campaigns' operations are not in the state: the work history and a result dialog read them here when they open.
  app.get(ROUTES.campaignOperations, { schema: { querystring: WorkerOperationsQuery } }, async (request) => {
    return store.workerOperations(request.query.workerId, request.query.limit) satisfies WorkerOperationsReply;
  });

  app.get(ROUTES.campaignOperation, { schema: { params: OperationIdParams } }, async (request) => {
    const answer = store.operationPreview(request.params.id);
    if (!answer) throw new HttpError(404, `There is no campaign operation ${request.params.id}.`);
    return answer satisfies OperationReply;
  });

  app.post(ROUTES.campaigns, { bodyLimit: 16 * 1024, schema: { body: CreateCampaignBody } }, async (request, reply) => {
    const body = request.body;
    const title = singleLine(body.title);
    const objective = body.objective.trim();
    if (!title || !objective) throw new HttpError(400, 'A campaign needs a name and an objective.');
    const workspacePath = existingFolder(body.workspacePath);
    const campaign = store.create({ ...body, title, objective, workspacePath }, planOperations(body.campaignType));
    return reply.code(201).send(campaign);
  });

  app.post(ROUTES.campaignMigrate, async () => ({ ok: true, milestones: importMilestones() }) satisfies MigrateReply);

  app.post(ROUTES.campaignTick, { schema: { params: IdParams } }, async (request) => {
    return { ok: true, started: engine.tick(request.params.id) } satisfies TickReply;
  });

  app.post(ROUTES.campaignCancel, { schema: { params: IdParams } }, async (request) => {
    await engine.cancel(request.params.id);
    return ok;
  });

  const action = { bodyLimit: 256 * 1024, schema: { params: IdParams, body: OperationActionBody } };
  app.post(ROUTES.campaignOperationApprove, action, async (request) => {
    store.approve(request.params.id);
    return ok;
  });
  app.post(ROUTES.campaignOperationReject, action, async (request) => {
    store.reject(request.params.id);
    return ok;
  });
  app.post(ROUTES.campaignOperationEdit, action, async (request) => {
    const content = request.body?.content;
    if (content === undefined) throw new HttpError(400, 'An edit needs the new content.');
    engine.edit(request.params.id, content);
    return ok;
  });
  app.post(ROUTES.campaignOperationDraft, action, async (request) => {
    engine.draft(request.params.id);
    return ok;
  });
  app.post(ROUTES.campaignOperationRegenerate, action, async (request) => {
    engine.regenerate(request.params.id);
    return ok;
  });

  app.post(ROUTES.campaignOperationDeliver, { bodyLimit: 16 * 1024, schema: { params: IdParams, body: DeliverBody } }, async (request) => {
    return (await delivery.deliver(request.params.id, request.body.dryRun)) satisfies DeliverReply;
  });
}
