/** The body of POST /local-api/executions, as the office's tool operator sends it. */
export interface ContextItem {
  id?: string;
  type?: string;
  title?: string;
  path?: string;
  size?: number;
  content?: string;
  source?: string;
  [key: string]: unknown;
}

export interface ExecutionRequest {
  executionId?: string;
  taskId?: string;
  workerId?: string;
  title: string;
  description?: string;
  taskType?: string;
  capability?: string;
  workspacePath?: string;
  contextItems?: ContextItem[];
}

const text = (max: number) => ({ type: 'string', maxLength: max }) as const;

export const executionRequestSchema = {
  type: 'object',
  required: ['title'],
  properties: {
    executionId: { type: 'string', minLength: 1, maxLength: 200, pattern: '^[A-Za-z0-9._:-]+$' },
    taskId: text(200),
    workerId: text(200),
    title: { type: 'string', minLength: 1, maxLength: 2000 },
    description: text(200_000),
    taskType: text(100),
    capability: text(200),
    workspacePath: text(4096),
    contextItems: {
      type: 'array',
      maxItems: 200,
      items: {
        type: 'object',
        properties: {
          id: text(200),
          type: text(50),
          title: text(2000),
          path: text(4096),
          content: text(500_000),
          source: text(2000),
        },
      },
    },
  },
} as const;

export const approvalSchema = {
  type: 'object',
  required: ['approvalId', 'decision'],
  properties: {
    approvalId: { type: 'string', minLength: 1, maxLength: 200 },
    decision: { type: 'string', enum: ['approve', 'reject'] },
  },
} as const;
