import { html, nothing, type TemplateResult } from 'lit-html';
import { stepFooter, stepProgress } from '../shared/wizard-steps';
import { WEBHOOK_TEMPLATES, endpointHost, type AuthMode, type WebhookSetup, type WebhookTemplateId } from './webhook-setup';

export interface WebhookCreatorHandlers {
  close(): void;
  choose(id: WebhookTemplateId): void;
  back(): void;
  next(): void;
  test(): void;
  save(): void;
  /** A field changed: its new value is already in the setup; `rerender` when other fields depend on it. */
  changed(rerender: boolean): void;
}

const STEPS = ['Template', 'Connection', 'Payload', 'Test & save'];

function field<K extends 'name' | 'url' | 'headerName' | 'headerValue' | 'payloadTemplate'>(
  s: WebhookSetup,
  key: K,
  on: WebhookCreatorHandlers,
) {
  return (e: Event) => {
    s[key] = (e.target as HTMLInputElement | HTMLTextAreaElement).value;
    on.changed(false);
  };
}

function templateStep(s: WebhookSetup, on: WebhookCreatorHandlers): TemplateResult {
  return html`<div class="hub-webhook-templates">
    ${WEBHOOK_TEMPLATES.map(
      (t) => html`<button type="button" class="hub-card" data-webhook-template=${t.id}
        aria-pressed=${String(s.template === t.id)} @click=${() => on.choose(t.id)}>
        <span class="hub-glyph">${t.glyph}</span><strong>${t.title}</strong><small>${t.line}</small></button>`,
    )}
  </div>`;
}

function connectionStep(s: WebhookSetup, on: WebhookCreatorHandlers): TemplateResult {
  const auth = (e: Event) => {
    s.authMode = (e.target as HTMLSelectElement).value as AuthMode;
    on.changed(true);
  };
  const method = (e: Event) => {
    s.method = (e.target as HTMLSelectElement).value as WebhookSetup['method'];
    on.changed(false);
  };
  return html`<div class="hub-step-head"><span>01</span><h3>Connect the endpoint</h3>
      <p>Name it, paste the URL, and choose authentication.</p></div>
    <label>Connector name<input type="text" name="name" .value=${s.name} @input=${field(s, 'name', on)} /></label>
    <label>Webhook URL<input type="url" name="url" placeholder="https://…" .value=${s.url} @input=${field(s, 'url', on)} /></label>
    <label>Method<select name="method" @change=${method}>
      ${['POST', 'PUT', 'PATCH'].map((m) => html`<option value=${m} ?selected=${s.method === m}>${m}</option>`)}
    </select></label>
    <label>Authentication<select name="authMode" @change=${auth}>
      <option value="none" ?selected=${s.authMode === 'none'}>No authentication</option>
      <option value="bearer" ?selected=${s.authMode === 'bearer'}>Bearer token</option>
      <option value="api" ?selected=${s.authMode === 'api'}>API header</option>
    </select></label>
    ${s.authMode === 'bearer'
      ? html`<label>Bearer token<input type="password" name="headerValue" autocomplete="off" .value=${s.headerValue}
          @input=${field(s, 'headerValue', on)} /></label>`
      : nothing}
    ${s.authMode === 'api'
      ? html`<label>Header name<input type="text" name="headerName" placeholder="x-api-key" .value=${s.headerName}
            @input=${field(s, 'headerName', on)} /></label>
          <label>Secret value<input type="password" name="headerValue" autocomplete="off" .value=${s.headerValue}
            @input=${field(s, 'headerValue', on)} /></label>`
      : nothing}`;
}

function payloadStep(s: WebhookSetup, on: WebhookCreatorHandlers): TemplateResult {
  return html`<div class="hub-step-head"><span>02</span><h3>Shape the payload</h3>
      <p>Use {{task_content}} where the completed worker result belongs.</p></div>
    <label>JSON payload<textarea name="payloadTemplate" rows="9" .value=${s.payloadTemplate}
      @input=${field(s, 'payloadTemplate', on)}></textarea></label>
    <div class="hub-chip"><code>{{task_content}}</code> Completed Tellaro result</div>`;
}

function testStep(s: WebhookSetup, on: WebhookCreatorHandlers): TemplateResult {
  return html`<div class="hub-step-head"><span>03</span><h3>Validate safely</h3>
      <p>Check the URL, method, headers, and rendered JSON without contacting the webhook.</p></div>
    <dl class="hub-review">
      <dt>Connector</dt><dd data-review="name">${s.name}</dd>
      <dt>Endpoint</dt><dd data-review="endpoint">${endpointHost(s.url)}</dd>
      <dt>Method</dt><dd data-review="method">${s.method}</dd>
      <dt>Authentication</dt><dd data-review="auth">${s.authMode}</dd>
    </dl>
    <button type="button" class="hub-test ${s.tested ? 'passed' : ''}" data-action="webhook-test" @click=${on.test}>
      <span>${s.tested ? '✓' : '⚡'}</span> <strong>${s.tested ? 'Safe test passed' : 'Run safe test'}</strong>
      <small data-test-summary>${s.testSummary || 'No external message will be sent'}</small>
    </button>`;
}

const STEP_VIEWS = [templateStep, connectionStep, payloadStep, testStep];

/** The four-step dialog; each render replaces it whole from the setup. */
export function webhookCreatorView(s: WebhookSetup, on: WebhookCreatorHandlers): TemplateResult {
  const backdrop = (e: Event) => {
    if (e.target === e.currentTarget) on.close();
  };
  return html`<div class="hub-modal-backdrop" data-webhook-creator @click=${backdrop}>
    <section class="hub-modal" role="dialog" aria-modal="true" aria-label="Create webhook">
      <header><small class="hub-eyebrow">Tool adapter builder</small><h2>Create webhook</h2>
        <p>A focused setup for secure local delivery tools.</p>
        <button type="button" class="hub-close" aria-label="Close" data-action="webhook-close" @click=${on.close}>×</button>
      </header>
      ${stepProgress(STEPS, s.step)}
      <div class="hub-step" data-step-body=${s.step}>${STEP_VIEWS[s.step](s, on)}</div>
      ${stepFooter({
        prefix: 'webhook',
        step: s.step,
        count: STEPS.length,
        back: on.back,
        next: on.next,
        finish: { label: 'Save connector', action: 'webhook-save', enabled: s.tested, run: on.save },
      })}
    </section>
  </div>`;
}
