// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeCampaignCompanion } from '../../test-support/fake-campaign-companion';
import { panelFixture } from '../../test-support/panel-fixture';
import { connectorRecord, endpointHost, newWebhookSetup, type WebhookSetup } from './webhook-setup';

beforeEach(() => localStorage.clear());

const settle = () => new Promise((done) => setTimeout(done, 0));

describe('connector record', () => {
  it.each<[Partial<WebhookSetup>, { id: string; headers: { name: string; value: string }[] }]>([
    [{}, { id: 'telegram', headers: [] }],
    [{ authMode: 'bearer', headerValue: '' }, { id: 'telegram', headers: [] }],
    [{ authMode: 'bearer', headerValue: 's3cret' }, { id: 'telegram', headers: [{ name: 'Authorization', value: 'Bearer s3cret' }] }],
    [{ authMode: 'api', headerName: 'x-api-key', headerValue: '' }, { id: 'telegram', headers: [] }],
    [{ authMode: 'api', headerName: 'x-api-key', headerValue: 'k' }, { id: 'telegram', headers: [{ name: 'x-api-key', value: 'k' }] }],
    // A header kept in the setup from an earlier choice goes nowhere once authentication is off.
    [{ authMode: 'none', headerName: 'x', headerValue: 'k' }, { id: 'telegram', headers: [] }],
    [{ type: 'webhook', name: 'Slack Incoming Webhook' }, { id: 'Slack Incoming Webhook', headers: [] }],
  ])('%o', (change, expected) => {
    expect(connectorRecord({ ...newWebhookSetup(), ...change })).toMatchObject(expected);
  });

  it.each([
    ['https://hooks.example.test/abc', 'hooks.example.test'],
    ['http://127.0.0.1:9000/in', '127.0.0.1:9000'],
    ['not a url', 'Not valid'],
    ['', 'Not valid'],
  ])('endpoint of %s is %s', (url, host) => expect(endpointHost(url)).toBe(host));
});

function creatorFixture() {
  const companion = fakeCampaignCompanion();
  const f = panelFixture({ hub: { api: companion.api } });
  const dialog = () => f.$('[data-webhook-creator]');
  const type = (name: string, value: string) => {
    const field = f.$<HTMLInputElement>(`[data-webhook-creator] [name="${name}"]`)!;
    field.value = value;
    field.dispatchEvent(new Event('input', { bubbles: true }));
  };
  const choose = (name: string, value: string) => {
    const field = f.$<HTMLSelectElement>(`[data-webhook-creator] [name="${name}"]`)!;
    field.value = value;
    field.dispatchEvent(new Event('change', { bubbles: true }));
  };
  const step = () => Number(f.$('[data-step-body]')!.dataset.stepBody);
  /** The dialog loads at its first opening. */
  const open = async () => {
    f.click('[data-action="webhook-open"]');
    await vi.waitFor(() => expect(dialog()).not.toBeNull());
  };
  return { ...f, companion, dialog, type, choose, step, open };
}

describe('webhook creator', () => {
  it('walks the four steps: template, connection (URL required), payload, safe test, then save', async () => {
    const f = creatorFixture();
    f.click('[data-hub-tab="campaigns"]');
    await settle();
    await f.open();
    expect(f.step()).toBe(0);
    expect(f.$<HTMLButtonElement>('[data-action="webhook-back"]')!.disabled).toBe(true);
    f.click('[data-webhook-template="generic"]');
    expect(f.step()).toBe(1);
    expect(f.$<HTMLInputElement>('[data-webhook-creator] [name="name"]')!.value).toBe('Generic Webhook');

    f.click('[data-action="webhook-next"]');
    expect(f.step()).toBe(1);
    expect(f.toasts()).toEqual(['Enter the webhook endpoint URL']);
    f.type('url', 'http://127.0.0.1:9000/in');
    f.choose('authMode', 'bearer'); // the token field appears
    f.type('headerValue', 'tok-123');
    f.click('[data-action="webhook-next"]');
    expect(f.$<HTMLTextAreaElement>('[data-webhook-creator] [name="payloadTemplate"]')!.value).toBe('{"content":"{{task_content}}"}');
    f.click('[data-action="webhook-back"]');
    expect(f.$<HTMLInputElement>('[data-webhook-creator] [name="headerValue"]')!.value).toBe('tok-123'); // kept while the dialog is open
    f.click('[data-action="webhook-next"]');
    f.click('[data-action="webhook-next"]');
    expect(f.$('[data-review="endpoint"]')!.textContent).toBe('127.0.0.1:9000');
    expect(f.$('[data-review="auth"]')!.textContent).toBe('bearer');
    expect(f.$<HTMLButtonElement>('[data-action="webhook-save"]')!.disabled).toBe(true);

    f.click('[data-action="webhook-test"]');
    await settle();
    expect(f.$('[data-test-summary]')!.textContent).toBe('POST · 127.0.0.1:9000 · payload valid · no message sent');
    f.click('[data-action="webhook-save"]');
    await settle();
    const [test, save] = f.companion.posts();
    const record = {
      id: 'Generic Webhook',
      type: 'webhook',
      name: 'Generic Webhook',
      url: 'http://127.0.0.1:9000/in',
      method: 'POST',
      headers: [{ name: 'Authorization', value: 'Bearer tok-123' }],
      payloadTemplate: '{"content":"{{task_content}}"}',
    };
    expect(test).toMatchObject({ path: '/local-api/connectors/webhooks/test', body: record });
    expect(save).toMatchObject({ path: '/local-api/connectors/webhooks', body: record });
    expect(f.dialog()).toBeNull();
    expect(f.toasts()).toEqual([
      'Enter the webhook endpoint URL',
      'Safe webhook test passed',
      'Webhook saved securely in the local companion',
    ]);
    // The state is fetched again so the connection manager can show the connector.
    expect(f.companion.statePolls().length).toBeGreaterThanOrEqual(2);
  });

  it('shows a failed safe test in the summary, not as a toast, and keeps a passed test through edits', async () => {
    const f = creatorFixture();
    await settle();
    f.click('[data-hub-tab="campaigns"]');
    await settle();
    await f.open();
    f.click('[data-webhook-template="telegram"]');
    f.type('url', 'ftp://files.example.test/drop');
    f.click('[data-action="webhook-next"]');
    f.click('[data-action="webhook-next"]');
    f.companion.answer('POST', '/local-api/connectors/webhooks/test', 400, { error: 'The webhook URL must use http or https.' });
    f.click('[data-action="webhook-test"]');
    await settle();
    expect(f.$('[data-test-summary]')!.textContent).toBe('The webhook URL must use http or https.');
    expect(f.toasts()).toEqual([]);
    expect(f.$<HTMLButtonElement>('[data-action="webhook-save"]')!.disabled).toBe(true);

    f.companion.answer('POST', '/local-api/connectors/webhooks/test', 200, { ok: true, method: 'POST', urlHost: 'api.example.test' });
    f.click('[data-action="webhook-test"]');
    await settle();
    f.click('[data-action="webhook-back"]');
    f.type('payloadTemplate', '{"text":"{{task_content}}"}');
    f.click('[data-action="webhook-next"]');
    expect(f.$<HTMLButtonElement>('[data-action="webhook-save"]')!.disabled).toBe(false);
    // Choosing a template again asks for a new test.
    f.click('[data-action="webhook-back"]');
    f.click('[data-action="webhook-back"]');
    f.click('[data-action="webhook-back"]');
    f.click('[data-webhook-template="slack"]');
    f.type('url', 'https://hooks.example.test/x');
    f.click('[data-action="webhook-next"]');
    f.click('[data-action="webhook-next"]');
    expect(f.$<HTMLButtonElement>('[data-action="webhook-save"]')!.disabled).toBe(true);
  });

  it('refuses to save without a passed test, ignores Escape, and closes on the backdrop, dropping its secrets', async () => {
    const f = creatorFixture();
    await settle();
    f.click('[data-hub-tab="campaigns"]');
    await settle();
    await f.open();
    const hub = f.panel.hub as unknown as { webhooks: { current: { setup: WebhookSetup | null; save(): Promise<void> } } };
    await hub.webhooks.current.save();
    expect(f.toasts()).toEqual(['Run the safe test before saving']);
    expect(f.companion.posts()).toEqual([]);
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    expect(f.dialog()).not.toBeNull();
    f.$('.hub-modal')!.click(); // inside the card: stays
    expect(f.dialog()).not.toBeNull();
    f.dialog()!.click();
    expect(f.dialog()).toBeNull();
    expect(hub.webhooks.current.setup).toBeNull();
  });
});
