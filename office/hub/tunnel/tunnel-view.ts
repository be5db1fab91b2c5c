import { html, nothing, type TemplateResult } from 'lit-html';
import { live } from 'lit-html/directives/live.js';
import { EVENT_RECEIVER_HOST, EVENT_RECEIVER_PATH, EVENT_RECEIVER_PORT, type ToolCredential } from '@tellaro/protocol/tunnel';
import type { TunnelStatusAnswer } from './tunnel-api';

export const CLOUDFLARE_DASHBOARD_URL = 'https://dash.cloudflare.com/';
export const ACCESS_SERVICE_TOKENS_URL = 'https://developers.cloudflare.com/cloudflare-one/identity/service-tokens/';
const RECEIVER_ADDRESS = `${EVENT_RECEIVER_HOST}:${EVENT_RECEIVER_PORT}`;
const STEPS = ['Create', 'Connect', 'Protect & test'] as const;

export type TunnelStep = 0 | 1 | 2;

export interface TunnelSectionModel {
  status: TunnelStatusAnswer | undefined;
  step: TunnelStep;
  connections: readonly ToolCredential[];
  oneTimeToken: string | undefined;
  hostnameValue: string;
  toolName: string;
  workers: readonly { id: string; name: string; checked: boolean }[];
}

export interface TunnelSectionHandlers {
  next(): void;
  back(): void;
  hostnameTyped(value: string): void;
  connect(): void;
  pauseOrResume(action: 'pause' | 'resume'): void;
  test(): void;
  toolNameTyped(value: string): void;
  workerToggled(workerId: string, checked: boolean): void;
  create(): void;
  copy(): void;
  revoke(id: string): void;
}

function chip(s: TunnelStatusAnswer | undefined): TemplateResult {
  if (s?.processRunning) return html`<span class="hub-tag live" data-tunnel-chip="running">● Tunnel process running</span>`;
  if (s?.configured) return html`<span class="hub-tag" data-tunnel-chip="paused">● Tunnel paused or offline</span>`;
  return html`<span class="hub-tag" data-tunnel-chip="none">● Not configured</span>`;
}

function stepText(m: TunnelSectionModel, h: TunnelSectionHandlers): TemplateResult {
  const s = m.status;
  if (m.step === 0) {
    return html`<h4>1. Create a Cloudflare Tunnel</h4>
      <p>In your Cloudflare account, create a remotely managed tunnel. Add a public hostname that routes only to
        <code>http://${RECEIVER_ADDRESS}</code>. Never route port 8787.</p>
      <a href=${CLOUDFLARE_DASHBOARD_URL} target="_blank" rel="noopener noreferrer" data-tunnel-link="dashboard">Open Cloudflare dashboard ↗</a>
      <p class="hub-hint">Keep the tunnel token private. You will paste it in the next step.</p>`;
  }
  if (m.step === 1) {
    return html`<h4>2. Connect this office</h4>
      <p>The tunnel client is included in the desktop installer. Its token is saved only in your local app data and is never sent back to this page.</p>
      <label>Public hostname<input type="url" name="tunnel-hostname" placeholder="https://events.example.com" autocomplete="off"
        .value=${live(m.hostnameValue)} @input=${(e: Event) => h.hostnameTyped((e.target as HTMLInputElement).value)} /></label>
      <label>Cloudflare tunnel token<input type="password" name="tunnel-token" placeholder="Paste tunnel token" autocomplete="off"
        spellcheck="false" /></label>
      <p class="hub-hint" data-tunnel-binary=${s?.binaryAvailable ? 'ready' : 'missing'}>${s?.binaryAvailable
        ? 'Bundled tunnel client is ready.'
        : 'Bundled tunnel client not found. Install the updated desktop build to connect.'}</p>`;
  }
  return html`<h4>3. Protect and test</h4>
    <p>Before sending real events, create a Cloudflare Access application with a Service Auth policy for this hostname. Give each sending tool its own Access service token and Tellaro connection credential.</p>
    <a href=${ACCESS_SERVICE_TOKENS_URL} target="_blank" rel="noopener noreferrer" data-tunnel-link="access">Cloudflare Access setup ↗</a>
    <dl class="tunnel-route" data-tunnel-route>
      <div><dt>Public hostname</dt><dd data-route="hostname">${s?.hostname || 'Not configured'}</dd></div>
      <div><dt>Local receiver</dt><dd data-route="receiver">${RECEIVER_ADDRESS} · ${EVENT_RECEIVER_PATH}</dd></div>
    </dl>
    <p class="hub-hint">Local test checks the receiver only. It does not prove the public route or Access policy is configured.</p>`;
}

function actions(m: TunnelSectionModel, h: TunnelSectionHandlers): TemplateResult {
  const s = m.status;
  const back = html`<button type="button" data-action="tunnel-back" @click=${h.back}>← Back</button>`;
  if (m.step === 0) return html`<button type="button" class="primary" data-action="tunnel-next" @click=${h.next}>Next →</button>`;
  if (m.step === 1) {
    return html`${back}<button type="button" class="primary" data-action="tunnel-connect" ?disabled=${!s?.binaryAvailable}
      @click=${h.connect}>Save &amp; connect</button>`;
  }
  const toggle = s?.configured
    ? s.enabled
      ? html`<button type="button" data-action="tunnel-pause" @click=${() => h.pauseOrResume('pause')}>Pause tunnel</button>`
      : html`<button type="button" data-action="tunnel-resume" @click=${() => h.pauseOrResume('resume')}>Resume tunnel</button>`
    : html`<button type="button" data-action="tunnel-connect-step" @click=${h.back}>Connect tunnel</button>`;
  return html`${back}<button type="button" data-action="tunnel-test" @click=${h.test}>Test local receiver</button>${toggle}`;
}

function credentials(m: TunnelSectionModel, h: TunnelSectionHandlers): TemplateResult {
  return html`<div class="hub-card tunnel-credentials" data-tool-credentials>
    <header><h4>Tool credentials</h4><span class="hub-tag" data-credential-count>${m.connections.length} tools</span></header>
    <p class="hub-hint">Each sending tool gets its own credential and allowed worker lanes. Share the token only with that tool's secret store.</p>
    <input type="text" name="tool-name" placeholder="Tool name, e.g. n8n" .value=${live(m.toolName)}
      @input=${(e: Event) => h.toolNameTyped((e.target as HTMLInputElement).value)} />
    <div class="hub-chips" data-credential-workers>
      ${m.workers.map(
        (w) => html`<label><input type="checkbox" name="tool-worker" value=${w.id} .checked=${live(w.checked)}
          @change=${(e: Event) => h.workerToggled(w.id, (e.target as HTMLInputElement).checked)} />${w.name}</label>`,
      )}
    </div>
    <button type="button" class="primary" data-action="credential-create" @click=${h.create}>Create credential</button>
    ${m.oneTimeToken
      ? html`<div class="tunnel-token" data-one-time-token>
          <p>Save this token now — it will not be shown again.</p>
          <code data-token-value>${m.oneTimeToken}</code>
          <button type="button" data-action="credential-copy" @click=${h.copy}>Copy token</button>
        </div>`
      : nothing}
    ${m.connections.map(
      (c) => html`<div class="tunnel-credential" data-credential=${c.id}>
        <div><strong>${c.name}</strong><small>${(c.workerIds ?? []).map((w) => `@${w}`).join(' · ')}</small></div>
        <button type="button" data-action="credential-revoke" @click=${() => h.revoke(c.id)}>Revoke</button>
      </div>`,
    )}
  </div>`;
}

/** The External Events section of the Settings tab. Every text from the companion or the user is a text binding, so it is escaped. */
export function tunnelSection(m: TunnelSectionModel, h: TunnelSectionHandlers): TemplateResult {
  const s = m.status;
  return html`<div class="hub-section tunnel-setup" data-tunnel-step=${m.step}>
    <header class="hub-section-head"><h3>External Events</h3>${chip(s)}</header>
    <p class="hub-hint">Let n8n and other tools visualize their work in Tellaro without a second download.</p>
    <ol class="tunnel-steps">
      ${STEPS.map(
        (label, i) => html`<li class=${i === m.step ? 'active' : i < m.step ? 'done' : ''} data-tunnel-step-item=${i}>
          <span>${i + 1}</span>${label}</li>`,
      )}
    </ol>
    <div class="tunnel-step-text">${stepText(m, h)}</div>
    <div class="hub-actions">${actions(m, h)}</div>
    ${s?.error ? html`<p class="tunnel-error" data-tunnel-error>${s.error}</p>` : nothing}
    ${s?.localIngressReady !== undefined
      ? html`<p class="hub-hint" data-local-receiver>Local receiver ${s.localIngressReady ? 'ready' : 'unavailable'}. Public reachability still needs an external test.</p>`
      : nothing}
    ${m.step === 2 ? credentials(m, h) : nothing}
  </div>`;
}
