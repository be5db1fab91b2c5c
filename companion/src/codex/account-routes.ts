import {
  CodexAccountReply,
  CodexLoginBody,
  CodexLoginIdParams,
  CodexLoginReply,
  CodexLoginStatusReply,
} from '@tellaro/protocol/codex-account';
import { OkReply } from '@tellaro/protocol/common';
import { ROUTES } from '@tellaro/protocol/paths';
import type { CompanionServer } from '../http/companion-server.js';
import type { CodexAccount } from './account.js';

/** Codex's state for the Overview, and the sign-in and sign-out the CLI offers. */
export function codexAccountRoutes(app: CompanionServer, account: CodexAccount): void {
  app.get(ROUTES.codexAccount, { schema: { response: { 200: CodexAccountReply } } }, async () => account.status(true));

  // The body may hold an API key: it goes to Codex and nowhere else (never logged, never answered).
  app.post(
    ROUTES.codexLogin,
    { bodyLimit: 4 * 1024, logLevel: 'warn', schema: { body: CodexLoginBody, response: { 200: CodexLoginReply } } },
    async (request) => account.login(request.body),
  );

  app.get(ROUTES.codexLoginStatus, { schema: { params: CodexLoginIdParams, response: { 200: CodexLoginStatusReply } } }, async (request) =>
    account.loginStatus(request.params.id),
  );

  app.post(
    ROUTES.codexLoginCancel,
    { bodyLimit: 1024, schema: { params: CodexLoginIdParams, response: { 200: CodexLoginStatusReply } } },
    async (request) => account.cancelLogin(request.params.id),
  );

  app.post(ROUTES.codexLogout, { bodyLimit: 1024, schema: { response: { 200: OkReply } } }, async () => {
    await account.logout();
    return { ok: true } satisfies OkReply;
  });
}
