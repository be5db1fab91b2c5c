// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { ROUTES } from '@tellaro/protocol/paths';
import type { TunnelStatus } from '@tellaro/protocol/tunnel';
import { fakeCampaignCompanion } from '../../test-support/fake-campaign-companion';
import { fakeTunnelCompanion } from '../../test-support/fake-tunnel-companion';
import { panelFixture } from '../../test-support/panel-fixture';
import type { OfficeHub } from '../office-hub';
import { credentialId } from './tunnel-setup';

beforeEach(() => localStorage.clear());

const settle = async () => {
  for (let i = 0; i < 5; i++) await new Promise((done) => setTimeout(done, 0));
};

/** The hub on its Settings tab, against an in-memory tunnel companion. */
async function settings(initial: Partial<TunnelStatus> = {}, prepare?: (c: ReturnType<typeof fakeTunnelCompanion>) => void) {
  const companion = fakeTunnelCompanion(initial);
  prepare?.(companion);
  const f = panelFixture({ hub: { api: fakeCampaignCompanion().api, tunnelApi: companion.api } });
  const hub = f.panel.hub as OfficeHub;
  f.click('[data-hub-tab="settings"]');
  await vi.waitFor(() => expect(hub.tunnel.current).toBeDefined()); // the section loads at the tab's first showing
  await settle();
  const text = (selector: string) => f.$(selector)?.textContent?.replace(/\s+/g, ' ').trim() ?? null;
  return {
    ...f,
    hub,
    companion,
    text,
    step: () => f.$('[data-tunnel-step]')?.getAttribute('data-tunnel-step'),
    async press(selector: string) {
      f.click(selector);
      await settle();
    },
    type(selector: string, value: string) {
      const field = f.$<HTMLInputElement>(selector)!;
      field.value = value;
      field.dispatchEvent(new Event('input', { bubbles: true }));
    },
    posted: (path: string) => companion.requests.filter((r) => r.method === 'POST' && r.path === path),
  };
}

describe('the External Events guide', () => {
  it('shows "Not configured" and step 1 without a toast when the companion is unreachable', async () => {
    const s = await settings({}, (c) => c.setUnreachable(true));
    expect(s.text('[data-tunnel-chip]')).toBe('● Not configured');
    expect(s.step()).toBe('0');
    expect(s.$('[data-tool-credentials]')).toBeNull();
    expect(s.toasts()).toEqual([]);
    expect(s.text('.tunnel-step-text')).toContain('routes only to http://127.0.0.1:8788. Never route port 8787.');
    const link = s.$<HTMLAnchorElement>('[data-tunnel-link="dashboard"]')!;
    expect(link.textContent).toBe('Open Cloudflare dashboard ↗');
    expect(link.target).toBe('_blank');
  });

  it.each([
    ['running', { configured: true, enabled: true, processRunning: true }, '● Tunnel process running', 'tunnel-pause', 'Pause tunnel'],
    ['paused', { configured: true, enabled: false }, '● Tunnel paused or offline', 'tunnel-resume', 'Resume tunnel'],
  ])('opens a configured (%s) tunnel on step 3 with the matching action', async (_name, status, chip, action, label) => {
    const s = await settings({ ...status, hostname: 'https://events.example.com' });
    expect(s.step()).toBe('2');
    expect(s.text('[data-tunnel-chip]')).toBe(chip);
    expect(s.text(`[data-action="${action}"]`)).toBe(label);
    expect(s.text('[data-route="hostname"]')).toBe('https://events.example.com');
    expect(s.text('[data-route="receiver"]')).toBe('127.0.0.1:8788 · /events');
    // Back to the first step stays there, whatever the section reloads.
    await s.press('[data-action="tunnel-back"]');
    await s.press('[data-action="tunnel-back"]');
    s.click('[data-hub-tab="settings"]');
    await settle();
    expect(s.companion.requests.filter((r) => r.path === ROUTES.tunnelStatus)).toHaveLength(2);
    expect(s.step()).toBe('0');
  });

  it('without the tunnel client disables "Save & connect" and says it is not found', async () => {
    const s = await settings({ binaryAvailable: false });
    await s.press('[data-action="tunnel-next"]');
    expect(s.step()).toBe('1');
    expect(s.$<HTMLButtonElement>('[data-action="tunnel-connect"]')!.disabled).toBe(true);
    expect(s.text('[data-tunnel-binary]')).toBe('Bundled tunnel client not found. Install the updated desktop build to connect.');
  });

  it('"Connect tunnel" on step 3 of a tunnel that is no longer configured goes back to step 2', async () => {
    const s = await settings({ configured: true, enabled: true });
    expect(s.step()).toBe('2');
    s.companion.status.configured = false;
    s.click('[data-hub-tab="settings"]');
    await settle();
    expect(s.text('[data-route="hostname"]')).toBe('Not configured');
    await s.press('[data-action="tunnel-connect-step"]');
    expect(s.step()).toBe('1');
  });

  it('connects with the trimmed fields, never shows the token again, and asks for both fields first', async () => {
    const s = await settings();
    await s.press('[data-action="tunnel-next"]');
    expect(s.text('[data-tunnel-binary]')).toBe('Bundled tunnel client is ready.');
    s.type('[name="tunnel-hostname"]', 'events.example.com');
    await s.press('[data-action="tunnel-connect"]');
    expect(s.toasts()).toContain('Add the public hostname and tunnel token');
    expect(s.posted(ROUTES.tunnelConfigure)).toEqual([]);

    const token = s.$<HTMLInputElement>('[name="tunnel-token"]')!;
    expect(token.type).toBe('password');
    token.value = '  eyJsecret-token  ';
    await s.press('[data-action="tunnel-connect"]');
    expect(s.posted(ROUTES.tunnelConfigure).map((r) => r.body)).toEqual([{ hostname: 'events.example.com', token: 'eyJsecret-token' }]);
    expect(s.toasts()).toContain('Tunnel launch requested. Configure Access before sending real events.');
    expect(s.step()).toBe('2');
    expect(s.text('[data-tunnel-chip]')).toBe('● Tunnel process running');
    expect(s.text('[data-action="tunnel-pause"]')).toBe('Pause tunnel');

    await s.press('[data-action="tunnel-back"]');
    expect(s.$<HTMLInputElement>('[name="tunnel-hostname"]')!.value).toBe('https://events.example.com');
    expect(s.$<HTMLInputElement>('[name="tunnel-token"]')!.value).toBe('');
    expect(s.panelEl.innerHTML).not.toContain('eyJsecret-token');
  });

  it('toasts the companion\'s refusal of a connect', async () => {
    const s = await settings({}, (c) => c.answers.set(`POST ${ROUTES.tunnelConfigure}`, { status: 400, body: { error: '"x" is not a public hostname.' } }));
    await s.press('[data-action="tunnel-next"]');
    s.type('[name="tunnel-hostname"]', 'x');
    s.$<HTMLInputElement>('[name="tunnel-token"]')!.value = 't';
    await s.press('[data-action="tunnel-connect"]');
    expect(s.toasts()).toContain('"x" is not a public hostname.');
    expect(s.step()).toBe('1');
  });

  it('pauses and resumes', async () => {
    const s = await settings({ configured: true, enabled: true, processRunning: true });
    await s.press('[data-action="tunnel-pause"]');
    expect(s.text('[data-tunnel-chip]')).toBe('● Tunnel paused or offline');
    await s.press('[data-action="tunnel-resume"]');
    expect(s.text('[data-tunnel-chip]')).toBe('● Tunnel process running');
    s.companion.answers.set(`POST ${ROUTES.tunnelPause}`, { status: 500, body: {} });
    await s.press('[data-action="tunnel-pause"]');
    expect(s.toasts()).toContain('Tunnel action failed');
  });

  it.each([
    ['a ready receiver', { status: 200, body: { configured: true, enabled: true, localIngressReady: true } }, 'Local event receiver is ready', 'Local receiver ready. Public reachability still needs an external test.'],
    ['a receiver that does not answer right', { status: 503, body: { configured: true, enabled: true, localIngressReady: false, error: 'The local event receiver is not listening.' } }, 'Local event receiver is unavailable', 'Local receiver unavailable. Public reachability still needs an external test.'],
    ['no answer at all', null, 'Local event receiver is unavailable', null],
  ])('the local test with %s', async (_name, answer, toast, line) => {
    const s = await settings({ configured: true, enabled: true }, (c) => c.answers.set(`GET ${ROUTES.tunnelTest}`, answer));
    expect(s.$('[data-local-receiver]')).toBeNull();
    await s.press('[data-action="tunnel-test"]');
    expect(s.toasts()).toContain(toast);
    expect(s.text('[data-local-receiver]')).toBe(line);
    const error = (answer?.body as { error?: string } | undefined)?.error;
    if (error) expect(s.text('[data-tunnel-error]')).toBe(error);
  });
});

describe('tool credentials', () => {
  it.each([
    ['n8n', 'n8n'],
    ['  My n8n Flow! ', 'my-n8n-flow'],
    ['Zapier -- Team', 'zapier-team'],
    ['!!!', ''],
  ])('the tool name %j gives the id %j', (name, id) => expect(credentialId(name)).toBe(id));

  it('creates a credential for the checked workers, shows its token once, and revokes it', async () => {
    const s = await settings({ configured: true, enabled: true });
    const boxes = s.$$<HTMLInputElement>('[name="tool-worker"]');
    expect(boxes.filter((b) => b.checked).map((b) => b.value)).toEqual(['maya']);
    expect(boxes.map((b) => b.parentElement!.textContent!.trim())).toContain('Justin');

    await s.press('[data-action="credential-create"]');
    expect(s.toasts()).toContain('Name the tool and choose at least one worker');
    expect(s.posted(ROUTES.toolCredentials)).toEqual([]);

    s.type('[name="tool-name"]', '  My n8n Flow! ');
    const alex = boxes.find((b) => b.value === 'alex')!;
    alex.checked = true;
    alex.dispatchEvent(new Event('change', { bubbles: true }));
    await s.press('[data-action="credential-create"]');
    expect(s.posted(ROUTES.toolCredentials).map((r) => r.body)).toEqual([{ id: 'my-n8n-flow', name: 'My n8n Flow!', workerIds: ['maya', 'alex'] }]);
    expect(s.toasts()).toContain("Credential created. Save its token in your tool's secret store.");
    expect(s.text('[data-one-time-token] p')).toBe('Save this token now — it will not be shown again.');
    expect(s.text('[data-token-value]')).toBe('tlx_token-of-my-n8n-flow');
    expect(s.text('[data-credential-count]')).toBe('1 tools');
    expect(s.text('[data-credential="my-n8n-flow"]')).toContain('@maya · @alex');
    // The form starts afresh for the next tool.
    expect(s.$<HTMLInputElement>('[name="tool-name"]')!.value).toBe('');
    expect(s.$$<HTMLInputElement>('[name="tool-worker"]').filter((b) => b.checked).map((b) => b.value)).toEqual(['maya']);

    // Re-rendering the Settings tab keeps the token on screen.
    s.click('[data-hub-tab="settings"]');
    await settle();
    expect(s.text('[data-token-value]')).toBe('tlx_token-of-my-n8n-flow');

    s.asked.length = 0;
    s.confirms.push(false);
    await s.press('[data-action="credential-revoke"]');
    expect(s.asked).toEqual(['Revoke my-n8n-flow? That tool will immediately lose event access.']);
    expect(s.posted(ROUTES.toolCredentialRevoke)).toEqual([]);
    s.confirms.push(true);
    await s.press('[data-action="credential-revoke"]');
    expect(s.posted(ROUTES.toolCredentialRevoke).map((r) => r.body)).toEqual([{ id: 'my-n8n-flow' }]);
    expect(s.toasts()).toContain('Tool credential revoked');
    expect(s.$('[data-one-time-token]')).toBeNull();
    expect(s.$('[data-credential]')).toBeNull();
  });

  it.each([
    ['choosing another tab', (s: Awaited<ReturnType<typeof settings>>) => s.click('[data-hub-tab="overview"]')],
    ['selecting a worker', (s: Awaited<ReturnType<typeof settings>>) => s.select('maya')],
  ])('the one-time token is dropped by %s', async (_name, leave) => {
    const s = await settings({ configured: true });
    s.type('[name="tool-name"]', 'n8n');
    await s.press('[data-action="credential-create"]');
    expect(s.$('[data-one-time-token]')).not.toBeNull();
    leave(s);
    await settle();
    expect(s.hub.tunnel.current!.oneTimeToken).toBeUndefined();
    if (s.$('[data-office-hub]') === null) s.click('#open-office-overview');
    s.click('[data-hub-tab="settings"]');
    await settle();
    expect(s.$('[data-one-time-token]')).toBeNull();
    expect(s.text('[data-credential="n8n"]')).toContain('@maya');
  });

  it("a name of punctuation only is still sent, and the companion's answer decides", async () => {
    const s = await settings({ configured: true });
    s.type('[name="tool-name"]', '!!!');
    await s.press('[data-action="credential-create"]');
    expect(s.posted(ROUTES.toolCredentials).map((r) => r.body.id)).toEqual(['']);
    expect(s.toasts()).toContain('A credential id is made of lower-case letters and digits.');
  });

  it('copies the token, or says to copy it by hand', async () => {
    const s = await settings({ configured: true });
    s.type('[name="tool-name"]', 'n8n');
    await s.press('[data-action="credential-create"]');
    const copied: string[] = [];
    Object.defineProperty(navigator, 'clipboard', { value: { writeText: async (t: string) => void copied.push(t) }, configurable: true });
    await s.press('[data-action="credential-copy"]');
    expect(copied).toEqual(['tlx_token-of-n8n']);
    expect(s.toasts()).toContain('Connection token copied');
    Object.defineProperty(navigator, 'clipboard', { value: { writeText: async () => Promise.reject(new Error('denied')) }, configurable: true });
    await s.press('[data-action="credential-copy"]');
    expect(s.toasts()).toContain('Copy unavailable; select the token and copy it manually');
  });

  it('shows names from the companion as text', async () => {
    const s = await settings({ configured: true }, (c) => c.connections.push({ id: 'x', name: '<img src=x onerror="window.hit=1">', workerIds: ['<b>maya</b>'] }));
    expect(s.$('[data-credential="x"] img')).toBeNull();
    expect(s.$('[data-credential="x"] b')).toBeNull();
    expect(s.text('[data-credential="x"] strong')).toBe('<img src=x onerror="window.hit=1">');
  });
});
