import { randomUUID } from 'node:crypto';
import { z } from 'zod';
import type { McpServer } from '@modelcontextprotocol/sdk/server/mcp.js';
import type { CaptureFailBody, CaptureKind, CaptureRecord, CaptureRequestBody, RecordingOptions, ScreenshotOptions } from '@tellaro/protocol/captures';
import type { OkReply } from '@tellaro/protocol/common';
import type { KnownOfficeEvent, OfficeEventAccepted } from '@tellaro/protocol/office-events';
import { ROUTES, capturePath, captureFailPath } from '@tellaro/protocol/paths';
import { TASK_TYPES } from '@tellaro/protocol/task-types';
import type { CompanionClient } from './companion-client.js';
import { addedWorkerNote, resolveReportedWorker, type ReportedWorker } from './workers.js';

const RUNTIME = { id: 'codex', name: 'Codex' };

/** What one Codex session has told the office so far; later reports default to it. */
interface SessionState {
  sessionId: string;
  worker?: ReportedWorker;
  /** A started task not yet reported completed or failed. */
  open?: boolean;
}

/** Said for a task whose session ended before it reported how the task ended. */
export const SESSION_ENDED_WITHOUT_RESULT = 'The Codex session ended without reporting a result';

/** What the script does when its Codex session ends. */
export interface OfficeReports {
  /** Fails the task still open, so its worker does not stay "working"; nothing when none is. */
  endSession(): Promise<void>;
}

const text = (value: string) => ({ content: [{ type: 'text' as const, text: value }] });

/** The answer when the companion took a report but no office view was there to get it. */
export const OFFICE_NOT_OPEN =
  'The Tellaro office is not open, so nobody saw this report: no office view is listening. ' +
  'Carry on with the task; open Tellaro to watch the work.';

export interface ToolOptions {
  /**
   * How long a capture may take before the tool gives up, beyond a recording's
   * own length. Codex allows a tool 120 s (tool_timeout_sec), so a 60 s
   * recording plus this must stay below that.
   */
  captureTimeoutMs?: number;
}

export function registerOfficeTools(server: McpServer, companion: CompanionClient, options: ToolOptions = {}): OfficeReports {
  const session: SessionState = { sessionId: randomUUID() };
  const captureTimeoutMs = options.captureTimeoutMs ?? 45_000;

  /** Posts the event and answers with `shown` only when an office view got it. */
  const publish = async (event: KnownOfficeEvent, shown: string) => {
    const reported: KnownOfficeEvent = {
      runtime: RUNTIME,
      sessionId: session.sessionId,
      ...(session.worker ? { workerId: session.worker.id } : {}),
      ...event,
    };
    const accepted = await companion.post<OfficeEventAccepted>(ROUTES.officeEvents, reported);
    return text(accepted.listeners > 0 ? shown : OFFICE_NOT_OPEN);
  };

  server.registerTool(
    'report_task_started',
    {
      title: 'Report a started task to the office',
      description:
        'Tell the Tellaro office that this Codex turn started a task: a worker walks to its desk and shows the work. Call it first.',
      inputSchema: {
        title: z.string().min(1).describe('Short title of the task'),
        workerId: z
          .string()
          .optional()
          .describe(
            'Office worker doing it, by permanent id: maya, alex, sam, lena, jordan (Justin), vera, miles, or the id of a worker added in the office. Names such as @Justin are turned into the id.',
          ),
        taskType: z.enum(TASK_TYPES).optional().describe("Omit it to use the worker's own lane (Vera's is project)"),
        description: z.string().optional(),
        workspacePath: z.string().optional(),
      },
    },
    async (args) => {
      // Refused before anything is sent, so a bad id leaves the session as it was.
      const worker = args.workerId ? resolveReportedWorker(args.workerId) : undefined;
      session.sessionId = randomUUID();
      session.worker = worker;
      session.open = true;
      return publish(
        { type: 'task.started', title: args.title, taskType: args.taskType, description: args.description, workspacePath: args.workspacePath },
        worker ? `The office shows the task "${args.title}" for ${worker.id}.${addedWorkerNote(worker)}` : `The office shows the task "${args.title}".`,
      );
    },
  );

  server.registerTool(
    'report_tool_used',
    {
      title: 'Report a tool in use',
      description: 'Tell the office which tool the task is using now, with an optional activity text.',
      inputSchema: { tool: z.string().min(1), activity: z.string().optional(), detail: z.string().optional() },
    },
    async (args) => publish({ type: 'tool.started', tool: args.tool, activity: args.activity, detail: args.detail }, `The office shows the tool ${args.tool}.`),
  );

  server.registerTool(
    'report_artifact',
    {
      title: 'Report an artifact',
      description: 'Tell the office about a file or output the task produced.',
      inputSchema: { title: z.string().min(1), path: z.string().optional() },
    },
    async (args) =>
      publish(
        { type: 'artifact.created', artifact: { title: args.title, ...(args.path ? { path: args.path } : {}) }, activity: `Created ${args.title}` },
        `The office shows the artifact ${args.title}.`,
      ),
  );

  server.registerTool(
    'report_task_completed',
    {
      title: 'Report the task completed',
      description: 'Tell the office the task finished, with its result text.',
      inputSchema: { result: z.string().describe('The result of the task') },
    },
    async (args) => {
      session.open = false;
      return publish({ type: 'task.completed', result: args.result, activity: 'Task completed' }, 'The office recorded the task as completed.');
    },
  );

  server.registerTool(
    'report_task_failed',
    {
      title: 'Report the task failed',
      description: 'Tell the office the task failed, with the reason.',
      inputSchema: { reason: z.string().min(1), result: z.string().optional() },
    },
    async (args) => {
      session.open = false;
      return publish({ type: 'task.failed', detail: args.reason, result: args.result, activity: 'Task failed' }, 'The office recorded the task as failed.');
    },
  );

  const capture = async (kind: CaptureKind, captureOptions: ScreenshotOptions | RecordingOptions, extraMs: number) => {
    const request: CaptureRequestBody = { kind, options: { ...captureOptions } };
    const created = await companion.post<CaptureRecord>(ROUTES.captures, request);
    const deadline = Date.now() + captureTimeoutMs + extraMs;
    let record = created;
    while (record.status === 'pending' && Date.now() < deadline) {
      const wait = Math.min(20_000, Math.max(deadline - Date.now(), 1));
      record = await companion.get<CaptureRecord>(`${capturePath(created.id)}?waitMs=${wait}`);
    }
    if (record.status === 'completed') return text(record.path ?? `The ${kind} was saved.`);
    if (record.status === 'failed') throw new Error(`The office could not capture the ${kind}: ${record.error}`);
    // Nobody answered: withdraw the request so an office opened later does not capture it needlessly.
    await companion.post<OkReply>(captureFailPath(created.id), { error: 'No office view answered in time.' } satisfies CaptureFailBody).catch(() => {});
    throw new Error(`No office view answered the ${kind} request in time. Is Tellaro open?`);
  };

  server.registerTool(
    'capture_office_screenshot',
    {
      title: 'Screenshot of the office',
      description: 'Take a picture of the 3D office; returns the path of the saved image.',
      inputSchema: { format: z.enum(['png', 'webp']).optional() },
    },
    async (args) => capture('screenshot', { format: args.format ?? 'png' }, 0),
  );

  server.registerTool(
    'record_office_video',
    {
      title: 'Recording of the office',
      description: 'Record a short WebM video of the 3D office (1 to 60 s); returns the path of the saved video.',
      inputSchema: {
        durationSeconds: z.number().min(1).max(60).optional(),
        fps: z.number().min(12).max(60).optional(),
      },
    },
    async (args) => {
      const durationSeconds = args.durationSeconds ?? 10;
      return capture('recording', { durationSeconds, fps: args.fps ?? 30 }, durationSeconds * 1000);
    },
  );

  return {
    async endSession() {
      if (!session.open) return;
      session.open = false;
      await publish({ type: 'task.failed', detail: SESSION_ENDED_WITHOUT_RESULT, activity: 'Task failed' }, '');
    },
  };
}
