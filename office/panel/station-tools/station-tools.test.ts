// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { GitLane } from '@tellaro/protocol/git-lanes';
import type { WorkspaceToolRecord } from '@tellaro/protocol/workspace-tools';
import { SettingsKeys } from '../../core/settings';
import { panelFixture } from '../../test-support/panel-fixture';
import { DIFF_LINES_SHOWN } from './diff-view';
import { sameFolder } from './git-lanes';

// The loadout and the repository control against a scripted companion: each
// request is recorded, each answer comes from `routes`.
type Answer = { status?: number; body: unknown } | Error;
let routes: Record<string, (body: any) => Answer>;
let sent: Array<{ method: string; url: string; body?: any }>;

const tool = (id: string, extra: Partial<WorkspaceToolRecord> = {}): WorkspaceToolRecord => ({
  id,
  name: id.toUpperCase(),
  icon: '⌁',
  description: `${id} tool`,
  capabilities: ['a.one', 'b.two', 'c.three'],
  installed: false,
  available: true,
  allowedWorkerIds: [],
  installedWorkstationIds: [],
  ...extra,
});
const PROJECT = '/home/me/Projects/app';
const lane = (id: string, repositoryPath = PROJECT): GitLane => ({
  id,
  repositoryPath,
  worktreePath: `/data/lanes/${id}`,
  branchName: `alex/${id}`,
  title: `Lane ${id}`,
  workerId: 'alex',
  createdAt: '2026-01-01T00:00:00Z',
});

beforeEach(() => {
  localStorage.clear();
  sent = [];
  routes = {
    'GET /local-api/workspace-tools': () => ({ body: { workspacePath: PROJECT, tools: [tool('terminal'), tool('gmail', { available: false, installedWorkstationIds: ['developer-desk'] })] } }),
    'GET /local-api/git/capabilities': () => ({ body: { repository: { path: PROJECT, branch: 'main', hasCommits: true }, runtime: { name: 'Codex' }, github: { available: false } } }),
    'GET /local-api/git/worktrees': () => ({ body: { lanes: [lane('one')] } }),
  };
  vi.stubGlobal('fetch', async (url: string, init?: RequestInit) => {
    const method = init?.method ?? 'GET';
    const body = init?.body ? JSON.parse(String(init.body)) : undefined;
    sent.push({ method, url, body });
    const route = routes[`${method} ${url.split('?')[0]}`];
    if (!route) return new Response(JSON.stringify({ error: `No route ${url}.` }), { status: 404 });
    const answer = route(body);
    if (answer instanceof Error) throw answer;
    return new Response(JSON.stringify(answer.body), { status: answer.status ?? 200, headers: { 'content-type': 'application/json' } });
  });
});
afterEach(() => vi.unstubAllGlobals());

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
async function openTools(workspace: string | null = PROJECT, desk = 'developer-desk') {
  if (workspace) localStorage.setItem(SettingsKeys.workspace, workspace);
  const f = panelFixture();
  f.bus.emit('WORKSTATION_SELECTED', desk);
  f.click('[data-action="workstation-tools"]');
  for (let i = 0; i < 5; i++) await settle();
  return f;
}
const cardOf = (f: ReturnType<typeof panelFixture>, id: string) => f.$(`[data-tool-id="${id}"]`)!;

describe('tool loadout', () => {
  it('without a workspace offers "Select workspace" and asks the companion nothing', async () => {
    const f = await openTools(null);
    expect(f.$('[data-action="workstation-tools"]')!.textContent).toContain('Close tools');
    expect(f.$('[data-tools-phase]')!.textContent).toContain('Connect a project folder');
    expect(f.$('[data-action="tools-pick-workspace"]')!.textContent).toBe('Select workspace');
    expect(sent).toEqual([]);
  });

  it('"Select workspace" stores the chosen folder as both workspaces and loads the loadout for it', async () => {
    routes['POST /local-api/pick-workspace'] = () => ({ body: { workspacePath: PROJECT } });
    const f = await openTools(null);
    f.click('[data-action="tools-pick-workspace"]');
    for (let i = 0; i < 5; i++) await settle();
    expect([localStorage.getItem(SettingsKeys.workspace), localStorage.getItem(SettingsKeys.campaignWorkspace)]).toEqual([PROJECT, PROJECT]);
    expect(sent.map((r) => r.url.split('?')[0])).toEqual(['/local-api/pick-workspace', '/local-api/workspace-tools', '/local-api/git/capabilities', '/local-api/git/worktrees']);
    expect(f.$('[data-tools-phase="ready"]')).not.toBeNull();
    expect(f.visibleSections()).toEqual(['overview']);
  });

  it('renders the state: desk count, tags, and "Connector required" even on the desk', async () => {
    const f = await openTools();
    expect(sent[0].url).toBe(`/local-api/workspace-tools?workspacePath=${encodeURIComponent(PROJECT)}`);
    expect(f.$('[data-installed-count]')!.textContent).toBe('1 installed');
    expect(cardOf(f, 'terminal').querySelector('[data-tool-state]')!.textContent).toBe('Available');
    expect([...cardOf(f, 'terminal').querySelectorAll('em')].map((e) => e.textContent)).toEqual(['a.one', 'b.two']);
    const gmail = cardOf(f, 'gmail');
    expect(gmail.querySelector('[data-tool-state]')!.textContent).toBe('On workstation');
    expect(gmail.querySelector('button')!.textContent).toBe('Connector required');
    expect(gmail.querySelector('button')!.disabled).toBe(true);
    // Closing removes the loadout; selecting a desk again starts closed.
    f.click('[data-action="workstation-tools"]');
    expect(f.$('[data-station-tools]')).toBeNull();
    f.click('[data-action="workstation-tools"]');
    f.bus.emit('WORKSTATION_SELECTED', 'research-desk');
    expect(f.state().workstationToolsOpen).toBe(false);
  });

  it('installs for the selected worker with enabled true; removing keeps the workspace flag', async () => {
    routes['POST /local-api/workspace-tools'] = (body) => ({
      body: { workspacePath: PROJECT, tools: [tool('terminal', { installed: body.enabled, installedWorkstationIds: body.installedWorkstationIds, allowedWorkerIds: body.allowedWorkerIds })] },
    });
    const f = await openTools();
    cardOf(f, 'terminal').querySelector('button')!.click();
    await settle();
    expect(sent.at(-1)!.body).toEqual({ workspacePath: PROJECT, toolId: 'terminal', enabled: true, allowedWorkerIds: ['alex'], installedWorkstationIds: ['developer-desk'] });
    expect(f.toasts()).toContain('Software installed on workstation');
    expect(cardOf(f, 'terminal').querySelector('button')!.textContent).toBe('Remove');

    // Installed in the workspace but not on this desk: removing from the desk sends the flag as it is.
    f.state().workspaceToolState!.tools[0] = tool('terminal', { installed: false, installedWorkstationIds: ['developer-desk', 'other-desk'], allowedWorkerIds: ['sam'] });
    cardOf(f, 'terminal').querySelector('button')!.click();
    await settle();
    expect(sent.at(-1)!.body).toMatchObject({ enabled: false, allowedWorkerIds: ['sam'], installedWorkstationIds: ['other-desk'] });
    expect(f.toasts()).toContain('Software removed from workstation');
  });

  it.each([
    ['an error status', () => ({ status: 400, body: { error: 'The workspace folder /gone does not exist.' } }), 'Workspace needs attention', 'Choose project', 1],
    ['a companion that never answers', () => new TypeError('Failed to fetch'), 'Companion reconnecting', 'Change workspace', 4],
  ])('%s ends in the recoverable card', async (_name, answer, heading, button, attempts) => {
    routes['GET /local-api/workspace-tools'] = answer as () => Answer;
    const f = await openTools();
    expect(sent.filter((r) => r.url.startsWith('/local-api/workspace-tools'))).toHaveLength(attempts);
    const card = f.$('[data-tools-phase="error"]')!;
    expect(card.textContent).toContain(heading);
    expect(card.querySelectorAll('button')[1].textContent!.trim()).toBe(button);
  });

  it('scans, hides servers that are already tools, and installs one on the desk; the scan outlives the desk', async () => {
    routes['GET /local-api/mcp/discover'] = () => ({
      body: {
        servers: [
          { id: 'docs', name: 'Docs', icon: '⌁', status: 'ready', transport: 'stdio', scope: 'user', extra: 'kept' },
          { id: 'terminal', name: 'Terminal', icon: '⌁', status: 'ready', transport: 'stdio', scope: 'user' },
          { id: 'old', name: 'Old', icon: '⌁', status: 'offline', transport: 'stdio', scope: 'user' },
          { id: 'off', name: 'Off', icon: '◎', status: 'disabled', transport: 'http', scope: 'user' },
        ],
      },
    });
    routes['POST /local-api/mcp/install'] = () => ({ body: { workspacePath: PROJECT, tools: [tool('terminal'), tool('docs', { installed: true })] } });
    const f = await openTools();
    f.click('[data-action="mcp-scan"]');
    expect(f.$('[data-action="mcp-scan"]')!.textContent).toContain('Scanning…');
    await settle();
    expect(f.toasts()).toContain('4 local MCP servers discovered');
    expect(f.$$('[data-mcp-server]').map((c) => c.dataset.mcpServer)).toEqual(['docs', 'old', 'off']);
    expect(f.$('[data-mcp-server="docs"]')!.textContent).toContain('STDIO · user configuration');
    expect(f.$('[data-mcp-server="old"] button')!.textContent).toBe('Offline');
    // A server the user's own configuration switches on says so; offline and disabled ones do not.
    expect(f.$$('[data-mcp-everywhere]').map((e) => [e.closest<HTMLElement>('[data-mcp-server]')!.dataset.mcpServer, e.textContent])).toEqual([
      ['docs', 'On for every Codex session, from your Codex configuration'],
    ]);
    expect(f.$<HTMLButtonElement>('[data-mcp-server="off"] button')!.disabled).toBe(true);

    f.click('[data-mcp-server="docs"] button');
    await settle();
    expect(sent.at(-1)!.body).toMatchObject({ id: 'docs', extra: 'kept', workspacePath: PROJECT, installedWorkstationIds: ['developer-desk'], allowedWorkerIds: ['alex'] });
    expect(f.toasts()).toContain('Docs installed on workstation');
    expect(f.$('[data-mcp-server="docs"]')).toBeNull();

    // Another desk reloads the state; the scan result is still there.
    routes['GET /local-api/workspace-tools'] = () => ({ body: { workspacePath: PROJECT, tools: [tool('docs', { installed: true })] } });
    f.bus.emit('WORKSTATION_SELECTED', 'research-desk');
    f.click('[data-action="workstation-tools"]');
    for (let i = 0; i < 5; i++) await settle();
    expect(f.$$('[data-mcp-server]').map((c) => c.dataset.mcpServer)).toEqual(['terminal', 'old', 'off']);
  });
});

describe('repository control', () => {
  it('lists only this workspace’s lanes, without PR… when GitHub is unavailable', async () => {
    routes['GET /local-api/git/worktrees'] = () => ({ body: { lanes: [lane('one'), lane('two', PROJECT.toUpperCase()), lane('three', `${PROJECT}/`)] } });
    const f = await openTools();
    expect(f.$('[data-git-branch]')!.textContent).toBe('⑂ main');
    expect(f.$('[data-git-github]')!.textContent).toBe('◉ GitHub plugin not detected');
    expect(f.$$('[data-lane-id]').map((l) => l.dataset.laneId)).toEqual(['one', 'three']);
    expect(f.$('[data-git-action="pull-request"]')).toBeNull();
    expect(sameFolder('/a/Project', '/a/project', true)).toBe(true);
  });

  it('a blank URL initialises only: the dialogs, the request and the toast', async () => {
    routes['GET /local-api/git/capabilities'] = () => ({ body: { runtime: { name: 'Codex' } } });
    routes['POST /local-api/git/connect'] = () => ({ body: { remoteUrl: '', initialized: true } });
    const f = await openTools();
    expect(f.$('[data-action="git-connect"]')!.textContent!.trim()).toBe('⑂ Initialize Git with Codex');
    f.prompts.push('   ');
    f.confirms.push(true);
    f.click('[data-action="git-connect"]');
    await settle();
    expect(f.asked.slice(-2)).toEqual([
      'GitHub repository URL (leave blank to initialize Git only)',
      'Approve Codex to initialize Git in this project?\n\nTellaro will verify the result and will not commit or push.',
    ]);
    expect(sent.find((r) => r.url === '/local-api/git/connect')!.body).toEqual({ workspacePath: PROJECT, remoteUrl: '', approved: true });
    expect(f.toasts()).toContain('Git repository initialized');
  });

  it('creates a lane for the selected worker, or "alex" when none is selected', async () => {
    routes['POST /local-api/git/worktrees'] = (body) => ({ status: 201, body: lane(`${body.workerId}-lane`) });
    const f = await openTools(PROJECT, 'research-desk');
    f.prompts.push('  Fix the login  ');
    f.confirms.push(true);
    f.click('[data-action="git-create-lane"]');
    await settle();
    expect(f.asked.at(-1)).toBe('Approve Codex to create an isolated Git worktree for “Fix the login”?');
    expect(sent.find((r) => r.method === 'POST')!.body).toEqual({ repositoryPath: PROJECT, workerId: 'maya', title: 'Fix the login', approved: true });
    expect(f.toasts()).toContain('Created alex/maya-lane');

    f.state().selectedWorkerId = null;
    f.prompts.push('Another');
    f.confirms.push(true);
    f.click('[data-action="git-create-lane"]');
    await settle();
    expect(sent.filter((r) => r.method === 'POST').at(-1)!.body.workerId).toBe('alex');
  });

  it('commit: declined, or an empty message after approval, sends nothing; then it commits', async () => {
    routes['POST /local-api/git/worktrees/one/commit'] = () => ({ body: { result: 'Committed abc1234 to alex/one' } });
    const f = await openTools();
    const posts = () => sent.filter((r) => r.method === 'POST');
    f.confirms.push(false);
    f.click('[data-git-action="commit"]');
    f.confirms.push(true);
    f.prompts.push('   ');
    f.click('[data-git-action="commit"]');
    await settle();
    expect(posts()).toEqual([]);
    expect(f.asked.slice(-2)).toEqual(['Approve commit for alex/one?', 'Commit message']);

    f.confirms.push(true);
    f.prompts.push('Fix it');
    f.click('[data-git-action="commit"]');
    await settle();
    expect(posts()).toEqual([{ method: 'POST', url: '/local-api/git/worktrees/one/commit', body: { approved: true, message: 'Fix it' } }]);
    expect(f.toasts()).toContain('Committed abc1234 to alex/one');
  });

  it('Status offers "Review changes", which shows the files and the diff, a long one cut', async () => {
    const long = Array.from({ length: DIFF_LINES_SHOWN + 500 }, (_, i) => `+line ${i}`).join('\n');
    routes['GET /local-api/git/worktrees/one'] = () => ({ body: { dirty: true, changedFiles: 2, branchName: 'alex/one', worktreePath: '/x' } });
    routes['GET /local-api/git/worktrees/one/diff'] = () => ({
      body: {
        branchName: 'alex/one',
        files: [
          { path: 'app.js', status: 'modified', binary: false, additions: 1, deletions: 1 },
          { path: 'logo.png', status: 'untracked', binary: true },
        ],
        diff: `diff --git a/app.js b/app.js\n@@ -1 +1 @@\n-old <b>\n+new <b>\nBinary files /dev/null and b/logo.png differ\n${long}\n`,
        truncated: true,
        note: 'The diff is longer than 200 KB and was cut; open the lane to see the rest.',
      },
    });
    const f = await openTools();
    expect(f.$('[data-git-action="review"]')).toBeNull();
    f.click('[data-git-action="refresh"]');
    await settle();
    expect(f.toasts()).toContain('2 changed file(s) in alex/one');
    f.click('[data-git-action="review"]');
    await settle();
    const review = f.$('[data-review]')!;
    expect([...review.querySelectorAll('[data-changed-file]')].map((li) => li.textContent!.replace(/\s+/g, ' ').trim())).toEqual([
      'modified app.js +1 −1 Comment',
      'untracked logo.png binary Comment',
    ]);
    const diff = review.querySelector('[data-diff]')!;
    expect(diff.querySelectorAll('span')).toHaveLength(DIFF_LINES_SHOWN);
    expect(diff.querySelector('.ws-diff-del')!.textContent).toBe('-old <b>\n');
    expect(diff.querySelector('b')).toBeNull();
    expect(diff.querySelector('.ws-diff-binary')!.textContent).toContain('logo.png');
    expect([...review.querySelectorAll('[data-review-note]')].map((n) => n.textContent)).toEqual([
      'The diff is longer than 200 KB and was cut; open the lane to see the rest.',
      `Showing the first ${DIFF_LINES_SHOWN} of ${DIFF_LINES_SHOWN + 505} lines.`,
    ]);
  });

  it('"Merge into" names the lane’s base branch, asks first, and reports the answer or the refusal', async () => {
    routes['GET /local-api/git/worktrees'] = () => ({ body: { lanes: [{ ...lane('one'), baseBranch: 'release' }, lane('two')] } });
    let answer: Answer = { body: { result: 'Merged alex/one into release as abc1234' } };
    routes['POST /local-api/git/worktrees/one/merge'] = () => answer;
    const f = await openTools();
    const merge = (id: string) => f.$(`[data-lane-id="${id}"] [data-git-action="merge"]`)!;
    // A lane without a recorded base merges into the repository's branch.
    expect([merge('one').textContent, merge('two').textContent]).toEqual(['Merge into release', 'Merge into main']);

    f.confirms.push(false);
    merge('one').click();
    await settle();
    expect(sent.filter((r) => r.method === 'POST')).toEqual([]);
    expect(f.asked.at(-1)).toBe(
      'Approve merging alex/one into release?\n\nTellaro merges in the repository on this computer: a fast-forward when it can, a merge commit otherwise. Nothing is pushed.',
    );
    f.confirms.push(true);
    merge('one').click();
    await settle();
    expect(sent.filter((r) => r.method === 'POST')).toEqual([{ method: 'POST', url: '/local-api/git/worktrees/one/merge', body: { approved: true } }]);
    expect(f.toasts()).toContain('Merged alex/one into release as abc1234');

    answer = { status: 409, body: { error: 'Merging alex/one into release would conflict in app.js; nothing was changed.' } };
    f.confirms.push(true);
    merge('one').click();
    await settle();
    expect(f.toasts()).toContain('Merging alex/one into release would conflict in app.js; nothing was changed.');
  });

  it.each([
    {
      name: 'uncommitted changes and unmerged commits, branch deleted too',
      removal: { folderExists: true, uncommittedChanges: 2, unmergedCommits: 3 },
      deleteBranch: true,
      asked: [
        'Approve removing the lane “Lane one”?\n\n2 uncommitted changes will be deleted.\nThe branch alex/one is kept unless you delete it next.',
        'Also delete the branch alex/one?\n\n3 commits not in main will be lost.',
      ],
    },
    {
      name: 'a lane whose folder is gone, branch kept',
      removal: { folderExists: false, uncommittedChanges: 0, unmergedCommits: 0 },
      deleteBranch: false,
      asked: [
        'Approve removing the lane “Lane one”?\n\nIts folder is already gone; Tellaro only forgets the lane.\nThe branch alex/one is kept unless you delete it next.',
        'Also delete the branch alex/one?\n\nEvery commit of it is in main.',
      ],
    },
  ])('remove: the confirmation names what is lost ($name)', async ({ removal, deleteBranch, asked }) => {
    let lanes = [lane('one')];
    routes['GET /local-api/git/worktrees'] = () => ({ body: { lanes } });
    routes['GET /local-api/git/worktrees/one/remove'] = () => ({ body: { title: 'Lane one', branchName: 'alex/one', baseBranch: 'main', ...removal } });
    routes['POST /local-api/git/worktrees/one/remove'] = () => {
      lanes = [];
      return { body: { result: 'Removed the lane “Lane one”' } };
    };
    const f = await openTools();
    f.confirms.push(true, deleteBranch);
    f.click('[data-git-action="remove"]');
    for (let i = 0; i < 4; i++) await settle();
    expect(f.asked.slice(-2)).toEqual(asked);
    expect(sent.filter((r) => r.method === 'POST')).toEqual([{ method: 'POST', url: '/local-api/git/worktrees/one/remove', body: { approved: true, deleteBranch } }]);
    expect(f.toasts()).toContain('Removed the lane “Lane one”');
    expect(f.$$('[data-lane-id]')).toEqual([]);
  });

  it('remove declined sends nothing', async () => {
    routes['GET /local-api/git/worktrees/one/remove'] = () => ({
      body: { title: 'Lane one', branchName: 'alex/one', baseBranch: 'main', folderExists: true, uncommittedChanges: 1, unmergedCommits: 0 },
    });
    const f = await openTools();
    f.confirms.push(false);
    f.click('[data-git-action="remove"]');
    for (let i = 0; i < 3; i++) await settle();
    expect(f.asked.at(-1)).toContain('1 uncommitted change will be deleted.');
    expect(sent.filter((r) => r.method === 'POST')).toEqual([]);
    expect(f.$$('[data-lane-id]')).toHaveLength(1);
  });

  it('a new lane’s setup script runs only after its approval, and its output shows in the lane', async () => {
    let lanes = [lane('one')];
    routes['GET /local-api/git/worktrees'] = () => ({ body: { lanes } });
    routes['POST /local-api/git/worktrees'] = () => {
      lanes = [lane('one'), lane('new')];
      return { status: 201, body: { ...lane('new'), copiedFiles: ['.env'], setup: { state: 'approval', script: '.tellaro/setup.sh', output: '' } } };
    };
    const looks = [
      { state: 'running', script: '.tellaro/setup.sh', output: 'installing\n' },
      { state: 'failed', script: '.tellaro/setup.sh', output: 'installing\nnpm ERR!\n', error: 'The setup script ended with exit code 1.' },
    ];
    routes['POST /local-api/git/worktrees/new/setup'] = () => ({ body: { state: 'running', script: '.tellaro/setup.sh', output: '' } });
    routes['GET /local-api/git/worktrees/new'] = () => ({ body: { dirty: false, changedFiles: 0, branchName: 'alex/new', worktreePath: '/x', setup: looks.shift() } });

    // Declined: nothing runs, and the card offers the script again.
    const f = await openTools();
    f.prompts.push('New');
    f.confirms.push(true, false);
    f.click('[data-action="git-create-lane"]');
    for (let i = 0; i < 4; i++) await settle();
    expect(f.asked.at(-1)).toBe(
      "Approve running this repository's setup script (.tellaro/setup.sh) in “Lane new”?\n\nIt runs in the lane’s folder now, and in every new lane of this repository until the script changes.",
    );
    expect(sent.some((r) => r.url.endsWith('/setup'))).toBe(false);
    const card = () => f.$('[data-lane-id="new"]')!;
    expect(card().querySelector('[data-lane-setup]')!.getAttribute('data-lane-setup')).toBe('approval');

    f.confirms.push(true);
    (card().querySelector('[data-git-action="setup"]') as HTMLElement).click();
    for (let i = 0; i < 8; i++) await settle();
    expect(sent.filter((r) => r.url.endsWith('/setup'))).toEqual([{ method: 'POST', url: '/local-api/git/worktrees/new/setup', body: { approved: true } }]);
    expect(card().querySelector('[data-lane-setup]')!.getAttribute('data-lane-setup')).toBe('failed');
    expect(card().querySelector('[data-setup-output]')!.textContent).toBe('installing\nnpm ERR!\n');
    expect(card().querySelector('[data-setup-error]')!.textContent).toBe('The setup script ended with exit code 1.');
    expect(f.toasts()).toContain('The setup script ended with exit code 1.');
  });

  it('comments on lines and files go to the lane’s worker as a task in the lane', async () => {
    routes['GET /local-api/git/worktrees'] = () => ({ body: { lanes: [{ ...lane('one'), workerId: 'maya' }] } });
    routes['GET /local-api/git/worktrees/one'] = () => ({ body: { dirty: true, changedFiles: 2, branchName: 'alex/one', worktreePath: '/x' } });
    routes['GET /local-api/git/worktrees/one/diff'] = () => ({
      body: {
        branchName: 'alex/one',
        files: [{ path: 'src/app.js', status: 'modified', binary: false, additions: 2, deletions: 1 }],
        diff: 'diff --git a/src/app.js b/src/app.js\nindex 1..2 100644\n--- a/src/app.js\n+++ b/src/app.js\n@@ -10,3 +10,4 @@ function main() {\n context\n-old call();\n+newCall();\n+extra();\n',
        truncated: false,
      },
    });
    const f = await openTools();
    f.click('[data-git-action="refresh"]');
    await settle();
    f.click('[data-git-action="review"]');
    await settle();
    const review = () => f.$('[data-review]')!;
    // Only lines of a hunk take comments, each named by its file and number when clicked.
    const lines = () => [...review().querySelectorAll<HTMLElement>('[data-diff] span')];
    expect(lines().filter((l) => l.classList.contains('ws-diff-commentable')).map((l) => l.textContent)).toEqual([
      ' context\n',
      '-old call();\n',
      '+newCall();\n',
      '+extra();\n',
    ]);
    expect(review().querySelector('[data-action="review-send"]')).toBeNull();
    f.prompts.push(null, null, null, null);
    for (const line of lines()) line.click();
    expect(f.asked.slice(-4)).toEqual([
      'Comment on src/app.js:10',
      'Comment on src/app.js, removed line 11',
      'Comment on src/app.js:11',
      'Comment on src/app.js:12',
    ]);

    f.prompts.push('  Name this better  ', '', 'Add a test for it');
    lines().find((l) => l.textContent === '+newCall();\n')!.click();
    lines().find((l) => l.textContent === '+extra();\n')!.click();
    (review().querySelector('[data-action="comment-file"]') as HTMLElement).click();
    expect(f.asked.slice(-3)).toEqual(['Comment on src/app.js:11', 'Comment on src/app.js:12', 'Comment on src/app.js']);
    expect([...review().querySelectorAll('[data-review-comment]')].map((c) => c.textContent!.replace(/\s+/g, ' ').trim())).toEqual([
      'src/app.js:11 Name this better ×',
      'src/app.js Add a test for it ×',
    ]);

    f.click('[data-action="review-send"]');
    expect(f.onTaskCalls).toHaveLength(1);
    const call = f.onTaskCalls[0];
    expect(call).toMatchObject({ title: 'Review comments: Lane one', taskType: 'research', workspacePath: '/data/lanes/one', workerId: 'maya' });
    expect(call.description).toBe(
      [
        'Review comments on your work in the lane “Lane one” (branch alex/one).',
        'Address every comment in this folder, keep the rest of the work as it is, and say what you changed. Do not commit; the user reviews and commits.',
        '',
        '1. src/app.js:11\n   Line: newCall();\n   Comment: Name this better',
        '2. src/app.js\n   Comment: Add a test for it',
      ].join('\n'),
    );
    expect(f.toasts()).toContain('Sent 2 comments to the maya lane');
    expect(review().querySelectorAll('[data-review-comment]')).toHaveLength(0);
  });
});
