import { NOT_SIGNED_IN, type CodexAccountReply, type CodexLoginBody, type CodexLoginReply, type CodexLoginStatusReply } from '@tellaro/protocol/codex-account';
import { ROUTES, codexLoginPath } from '@tellaro/protocol/paths';
import { errorReplyText } from '../error-reply';

export interface CodexSignInOptions {
  fetch?: typeof fetch;
  /** Told whenever what the office knows of Codex's account changes. */
  changed?: () => void;
  /** How often a pending sign-in is asked about. */
  pollMs?: number;
}

/** A sign-in under way, as the Overview shows it. */
export interface PendingSignIn {
  loginId: string;
  authUrl?: string;
  verificationUrl?: string;
  userCode?: string;
}

/**
 * What the office knows of Codex's account: read from the companion, which
 * asks Codex's app-server, and changed by the sign-in and sign-out the
 * Overview offers. Briefs are refused while the provider needs a sign-in that
 * is missing, before any task is made.
 */
export class CodexSignIn {
  state: CodexAccountReply | undefined;
  pending: PendingSignIn | undefined;
  /** Why the last sign-in did not work, in a sentence. */
  problem: string | undefined;
  private readonly http: typeof fetch;
  private readonly options: CodexSignInOptions;

  constructor(options: CodexSignInOptions = {}) {
    this.options = options;
    this.http = options.fetch ?? ((input, init) => globalThis.fetch(input, init));
  }

  /** The sentence a brief gets now, or undefined when Codex may take it. */
  refusal(): string | undefined {
    const state = this.state;
    return state && !state.error && state.requiresSignIn && !state.signedIn ? NOT_SIGNED_IN : undefined;
  }

  async refresh(): Promise<CodexAccountReply | undefined> {
    try {
      const response = await this.http(ROUTES.codexAccount, { cache: 'no-store' });
      if (response.ok) this.state = (await response.json()) as CodexAccountReply;
    } catch {
      // The companion away: the banner says so; what was known stays.
    }
    this.options.changed?.();
    return this.state;
  }

  async signIn(body: CodexLoginBody): Promise<void> {
    this.problem = undefined;
    let reply: CodexLoginReply;
    try {
      reply = await this.post<CodexLoginReply>(ROUTES.codexLogin, body, 'Codex did not start the sign-in');
    } catch (error) {
      this.problem = (error as Error).message;
      this.options.changed?.();
      return;
    }
    if (reply.status === 'signed-in' || !reply.loginId) {
      this.pending = undefined;
      await this.refresh();
      return;
    }
    this.pending = { loginId: reply.loginId, authUrl: reply.authUrl, verificationUrl: reply.verificationUrl, userCode: reply.userCode };
    this.options.changed?.();
    void this.follow(reply.loginId);
  }

  async cancel(): Promise<void> {
    const pending = this.pending;
    if (!pending) return;
    this.pending = undefined;
    await this.post(`${codexLoginPath(pending.loginId)}/cancel`, {}, 'The sign-in could not be cancelled').catch(() => undefined);
    this.options.changed?.();
  }

  async signOut(): Promise<void> {
    this.problem = undefined;
    try {
      await this.post(ROUTES.codexLogout, {}, 'Codex could not sign out');
    } catch (error) {
      this.problem = (error as Error).message;
    }
    await this.refresh();
  }

  /** Asks how a started sign-in went until it is no longer pending. */
  private async follow(loginId: string): Promise<void> {
    const wait = () => new Promise((resolve) => setTimeout(resolve, this.options.pollMs ?? 1500));
    while (this.pending?.loginId === loginId) {
      await wait();
      let status: CodexLoginStatusReply | undefined;
      try {
        const response = await this.http(codexLoginPath(loginId), { cache: 'no-store' });
        status = response.ok ? ((await response.json()) as CodexLoginStatusReply) : undefined;
      } catch {
        continue;
      }
      if (!status || status.status === 'pending' || this.pending?.loginId !== loginId) continue;
      this.pending = undefined;
      if (status.status === 'failed') this.problem = status.error ?? 'The sign-in did not complete.';
      await this.refresh();
    }
  }

  private async post<T>(path: string, body: unknown, fallback: string): Promise<T> {
    const response = await this.http(path, { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) });
    if (!response.ok) throw new Error((await errorReplyText(response)) ?? fallback);
    return (await response.json()) as T;
  }
}
