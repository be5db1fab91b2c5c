import type { WebhookConnectorBody, WebhookMethod } from '@tellaro/protocol/campaigns';

export const WEBHOOK_TEMPLATES = [
  { id: 'telegram', glyph: '✈', title: 'Telegram', line: 'Message webhook preset', type: 'telegram', name: 'Telegram', payload: '{"message":"{{task_content}}"}' },
  { id: 'generic', glyph: '⌁', title: 'Generic JSON', line: 'Any HTTP webhook', type: 'webhook', name: 'Generic Webhook', payload: '{"content":"{{task_content}}"}' },
  { id: 'slack', glyph: '◆', title: 'Slack webhook', line: 'Text payload preset', type: 'webhook', name: 'Slack Incoming Webhook', payload: '{"text":"{{task_content}}"}' },
] as const;

export type WebhookTemplateId = (typeof WEBHOOK_TEMPLATES)[number]['id'];
export type AuthMode = 'none' | 'bearer' | 'api';

/** The dialog's whole state; the secrets live here only while the dialog is open. */
export interface WebhookSetup {
  step: 0 | 1 | 2 | 3;
  template: WebhookTemplateId;
  type: 'telegram' | 'webhook';
  name: string;
  url: string;
  method: WebhookMethod;
  authMode: AuthMode;
  headerName: string;
  headerValue: string;
  payloadTemplate: string;
  tested: boolean;
  testSummary: string;
}

export function newWebhookSetup(): WebhookSetup {
  return {
    step: 0,
    template: 'telegram',
    type: 'telegram',
    name: 'Telegram',
    url: '',
    method: 'POST',
    authMode: 'none',
    headerName: '',
    headerValue: '',
    payloadTemplate: '{"message":"{{task_content}}"}',
    tested: false,
    testSummary: '',
  };
}

/** A template card: its preset, a fresh test, and on to the connection step. */
export function chooseTemplate(setup: WebhookSetup, id: WebhookTemplateId): void {
  const template = WEBHOOK_TEMPLATES.find((t) => t.id === id);
  if (!template) return;
  Object.assign(setup, {
    template: id,
    type: template.type,
    name: template.name,
    payloadTemplate: template.payload,
    tested: false,
    step: 1,
  });
}

export function stepBack(setup: WebhookSetup): void {
  setup.step = Math.max(0, setup.step - 1) as WebhookSetup['step'];
}

/** "Next →": refused (with the reason) on the connection step while the URL is empty. */
export function stepNext(setup: WebhookSetup): string | undefined {
  if (setup.step === 1 && !setup.url.trim()) return 'Enter the webhook endpoint URL';
  setup.step = Math.min(3, setup.step + 1) as WebhookSetup['step'];
  return undefined;
}

/** The endpoint's host for the review, or "Not valid". */
export function endpointHost(url: string): string {
  try {
    const host = new URL(url).host;
    return host || 'Not valid';
  } catch {
    return 'Not valid';
  }
}

/** What goes to the companion: a header only when its parts are all given. */
export function connectorRecord(setup: WebhookSetup): WebhookConnectorBody {
  const headers =
    setup.authMode === 'bearer' && setup.headerValue
      ? [{ name: 'Authorization', value: `Bearer ${setup.headerValue}` }]
      : setup.authMode === 'api' && setup.headerName && setup.headerValue
        ? [{ name: setup.headerName, value: setup.headerValue }]
        : [];
  return {
    id: setup.type === 'telegram' ? 'telegram' : setup.name,
    type: setup.type,
    name: setup.name,
    url: setup.url,
    method: setup.method,
    headers,
    payloadTemplate: setup.payloadTemplate,
  };
}
