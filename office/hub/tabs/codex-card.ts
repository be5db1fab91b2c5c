import { html, nothing, type TemplateResult } from 'lit-html';
import type { CodexSignIn } from '../../core/execution/codex-sign-in';

export interface CodexCardHandlers {
  signIn(method: 'browser' | 'deviceCode'): void;
  signInWithKey(apiKey: string): void;
  cancel(): void;
  signOut(): void;
}

const resets = (seconds: number | undefined) =>
  seconds === undefined ? '' : ` · resets ${new Date(seconds * 1000).toLocaleString(undefined, { weekday: 'short', hour: '2-digit', minute: '2-digit' })}`;

function signInForm(on: CodexCardHandlers): TemplateResult {
  const submitKey = (event: SubmitEvent) => {
    event.preventDefault();
    const form = event.currentTarget as HTMLFormElement;
    const field = form.elements.namedItem('codex-api-key') as HTMLInputElement;
    const key = field.value.trim();
    // The key leaves the page only in the sign-in request; the field forgets it at once.
    field.value = '';
    if (key) on.signInWithKey(key);
  };
  return html`<div class="hub-actions">
      <button type="button" class="primary" data-action="codex-sign-in" @click=${() => on.signIn('browser')}>Sign in to Codex</button>
      <button type="button" data-action="codex-device-code" @click=${() => on.signIn('deviceCode')}>Sign in with a code</button>
    </div>
    <form class="hub-row" data-codex-key-form @submit=${submitKey}>
      <input type="password" name="codex-api-key" autocomplete="off" placeholder="OpenAI API key" aria-label="OpenAI API key" />
      <button type="submit" data-action="codex-api-key">Use API key</button>
    </form>`;
}

/** Codex's own state, first on the Overview: a new user sees at once whether anything is missing. */
export function codexCard(sign: CodexSignIn, on: CodexCardHandlers): TemplateResult {
  const state = sign.state;
  const pending = sign.pending;
  let status: string;
  let detail: TemplateResult | typeof nothing = nothing;
  let body: TemplateResult | typeof nothing = nothing;
  if (!state) {
    status = 'Checking';
    detail = html`<small>Reading Codex's state…</small>`;
  } else if (state.error) {
    status = 'Unknown';
    detail = html`<small data-codex-error>${state.error}</small>`;
  } else if (state.signedIn) {
    status = 'Signed in';
    const account = state.account;
    const who = account?.kind === 'chatgpt' ? [account.email, account.plan ? `${account.plan} plan` : undefined].filter(Boolean).join(' · ') : account?.kind === 'apiKey' ? 'With an API key' : 'Signed in';
    detail = html`<small data-codex-account-detail>${who}</small>`;
    body = html`${state.rateLimits?.length
        ? html`<ul class="hub-codex-limits" data-codex-limits>${state.rateLimits.map(
            (w) => html`<li><span>${w.label}</span><span class="hub-bar"><span style="width:${Math.min(100, Math.max(0, w.usedPercent))}%"></span></span><small>${Math.round(w.usedPercent)}% used${resets(w.resetsAt)}</small></li>`,
          )}</ul>`
        : nothing}
      <div class="hub-actions"><button type="button" data-action="codex-sign-out" @click=${on.signOut}>Sign out</button></div>`;
  } else if (!state.requiresSignIn) {
    status = 'Ready';
    detail = html`<small>The configured model provider brings its own key: no sign-in is needed.</small>`;
  } else {
    status = 'Not signed in';
    detail = html`<small>Codex needs you to sign in before workers can take briefs.</small>`;
    body = pending
      ? html`<div class="hub-codex-pending" data-codex-pending>
          ${pending.userCode
            ? html`<p>Go to <a href=${pending.verificationUrl ?? '#'} target="_blank" rel="noopener">${pending.verificationUrl}</a> and enter the code
                <strong class="hub-codex-code" data-codex-code>${pending.userCode}</strong></p>`
            : html`<p>Finish signing in in your browser. <a href=${pending.authUrl ?? '#'} target="_blank" rel="noopener">Open the sign-in page again</a></p>`}
          <div class="hub-actions"><button type="button" data-action="codex-cancel" @click=${on.cancel}>Cancel</button></div>
        </div>`
      : signInForm(on);
  }
  return html`<section class="hub-card hub-codex" data-codex-account data-codex-status=${status.toLowerCase().replace(/ /g, '-')}>
    <header><h3>Codex</h3><span class="hub-tag ${state?.signedIn || (state && !state.requiresSignIn && !state.error) ? 'live' : ''}">${status}</span></header>
    <small data-codex-version>${state?.version ? `Codex CLI ${state.version}` : 'Codex CLI'}</small>
    ${detail}
    ${sign.problem ? html`<small class="hub-op-error" data-codex-problem>${sign.problem}</small>` : nothing}
    ${body}
  </section>`;
}
