// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SettingsKeys } from '../../core/settings';
import { panelFixture } from '../../test-support/panel-fixture';

type Answer = { status: number; body: unknown } | Error;

/** Answers the companion's picker requests in order, recording what was asked. */
function companionAnswers(...answers: Answer[]) {
  const asked: string[] = [];
  vi.stubGlobal('fetch', async (url: string, init?: RequestInit) => {
    asked.push(init?.body ? `${url} ${init.body}` : url);
    const answer = answers.shift();
    if (!answer || answer instanceof Error) throw answer ?? new Error('no answer queued');
    return new Response(JSON.stringify(answer.body), { status: answer.status });
  });
  return asked;
}

const settle = () => new Promise((r) => setTimeout(r, 0));

beforeEach(() => localStorage.clear());
afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('target project picker', () => {
  function composer() {
    const f = panelFixture();
    f.select('alex');
    f.panel.state.activeActionId = 'development.fix-bug';
    f.panel.renders.now();
    f.$<HTMLInputElement>('[name="workspace"]')!.value = '/typed';
    return f;
  }

  it.each([
    ['a chosen folder fills the field and is remembered', { status: 200, body: { workspacePath: '/home/me/app' } }, '/home/me/app', [], '/home/me/app'],
    ['a cancelled picker leaves the field as it was', { status: 200, body: {} }, '/typed', [], null],
    ['a refusal shows the companion’s words', { status: 500, body: { error: 'No file picker is available.' } }, '/typed', ['No file picker is available.'], null],
    ['a refusal without words shows the fallback', { status: 500, body: {} }, '/typed', ['Folder picker failed'], null],
    ['a refusal whose body is null shows the fallback', { status: 500, body: null }, '/typed', ['Folder picker failed'], null],
    ['an answer whose body is null counts as cancelled', { status: 200, body: null }, '/typed', [], null],
    ['an unreachable companion shows the platform’s message', new TypeError('Failed to fetch'), '/typed', ['Failed to fetch'], null],
  ] as [string, Answer, string, string[], string | null][])('%s', async (_name, answer, field, toasts, stored) => {
    const f = composer();
    const asked = companionAnswers(answer);
    f.click('[data-action="browse"]');
    const button = f.$<HTMLButtonElement>('[data-action="browse"]')!;
    expect([button.disabled, button.textContent]).toEqual([true, 'Opening…']);
    await settle();
    expect(asked).toEqual(['/local-api/pick-workspace']);
    expect(f.$<HTMLInputElement>('[name="workspace"]')!.value).toBe(field);
    expect(f.toasts()).toEqual(toasts);
    expect(localStorage.getItem(SettingsKeys.workspace)).toBe(stored);
    expect([button.disabled, button.textContent]).toEqual([false, 'Browse…']);
  });

  it('says where to look when the picker takes longer than 2.5 s, in this platform\'s words', async () => {
    vi.useFakeTimers();
    const f = composer();
    expect(f.$<HTMLInputElement>('[name="workspace"]')!.placeholder).toBe('~/Projects/my-app');
    let answer!: (r: Response) => void;
    vi.stubGlobal('fetch', () => new Promise<Response>((r) => (answer = r)));
    f.click('[data-action="browse"]');
    await vi.advanceTimersByTimeAsync(2499);
    expect(f.toasts()).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(f.toasts()).toEqual(['Folder picker opened—check your taskbar if it is not visible']);
    answer(new Response(JSON.stringify({ workspacePath: '/late' })));
    await vi.advanceTimersByTimeAsync(0);
    expect(f.$<HTMLInputElement>('[name="workspace"]')!.value).toBe('/late');
  });
});

describe('linking files and folders to the Inbox', () => {
  it.each([
    ['file', { status: 200, body: { file: { name: 'brief.pdf', path: '/docs/brief.pdf', size: 1536 } } }, ['brief.pdf linked from your computer'], 'brief.pdf', '/docs/brief.pdf · 1.5 KB'],
    ['folder', { status: 200, body: { workspacePath: '/home/me/projects/app/' } }, ['Local folder linked to the Inbox'], 'app', '/home/me/projects/app/'],
    ['file', { status: 200, body: {} }, [], null, null],
    ['file', { status: 500, body: { error: 'zenity crashed' } }, ['zenity crashed'], null, null],
    ['file', { status: 500, body: {} }, ['File picker failed'], null, null],
    ['folder', new TypeError('Failed to fetch'), ['Failed to fetch'], null, null],
  ] as [string, Answer, string[], string | null, string | null][])('%s: %j', async (kind, answer, toasts, title, subtitle) => {
    const f = panelFixture();
    f.select('maya');
    companionAnswers(answer);
    f.click(`[data-action="inbox-add"][data-kind="${kind}"]`);
    await settle();
    expect(f.toasts()).toEqual(toasts);
    const items = f.panel.inbox.inboxFor('maya');
    if (title === null) {
      expect(items).toEqual([]);
      return;
    }
    expect(items.map((i) => [i.type, i.title])).toEqual([[kind, title]]);
    expect(f.$('.wp-inbox-item small')!.textContent).toBe(subtitle);
    expect(f.visibleSections()).toEqual(['dialogue']);
  });
});

describe('open folder', () => {
  it('asks the companion to open the task folder and shows a refusal', async () => {
    const f = panelFixture();
    const task = f.tasks.create('Done', 'brief', 'development', '/w/app');
    Object.assign(task, { assignedWorkerId: 'alex', status: 'completed', result: 'ok' });
    f.tasks.update(task);
    f.select('alex');
    f.openResult(task.id);
    const asked = companionAnswers({ status: 200, body: {} }, { status: 404, body: {} });
    const button = f.$<HTMLButtonElement>('#result-workspace-section [data-action="open-folder"]')!;
    expect(button.textContent).toBe('Open folder');
    button.click();
    await settle();
    button.click();
    await settle();
    expect(asked).toEqual(Array(2).fill('/local-api/open-workspace {"workspacePath":"/w/app"}'));
    expect(f.toasts()).toEqual(['Unable to open folder']);
  });
});
