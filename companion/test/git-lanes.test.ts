import fs from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { startTestApp, type TestApp } from './support.ts';
import { callJson, makeGitWorld, type GitWorld } from './git-fixtures.ts';

// The Git lane routes against real repositories in a temp folder, a local
// bare repository as the remote and a stand-in `gh` on the PATH.
let world: GitWorld;
let app: TestApp;

beforeAll(async () => {
  world = makeGitWorld('lanes');
  app = await startTestApp({ env: world.env, githubCacheMs: 0 });
});
afterAll(async () => {
  await app?.close();
  world?.close();
});

const call = (method: string, pathname: string, body?: unknown) => callJson(app, method, pathname, body);
const query = (route: string, folder: string) => `${route}?workspacePath=${encodeURIComponent(folder)}`;
const laneRows = () => (app.db.prepare('SELECT COUNT(*) AS n FROM git_lanes').get() as { n: number }).n;
const branches = (repo: string) => world.git(repo, 'branch', '--format=%(refname:short)').trim().split('\n');
const sentence = expect.stringMatching(/^[A-Z].*[.!?]$/);

describe('capabilities', () => {
  test('a folder that is no repository, a fresh repository and one with a remote', async () => {
    const plain = path.join(world.root, 'plain');
    fs.mkdirSync(plain);
    world.signIn(false);
    const none = await call('GET', query('/local-api/git/capabilities', plain));
    expect(none).toEqual({ status: 200, body: { runtime: { name: 'Codex' }, github: { available: false, reason: expect.stringContaining('not signed in') } } });

    const repo = world.repository('capable');
    world.git(repo, 'remote', 'add', 'origin', 'https://someone:token123@github.com/acme/app.git');
    world.signIn(true);
    const found = await call('GET', query('/local-api/git/capabilities', repo));
    expect(found.body).toEqual({
      repository: { path: repo, branch: 'main', remoteUrl: 'https://github.com/acme/app.git', hasCommits: true },
      runtime: { name: 'Codex' },
      github: { available: true },
    });
    // The credentials written into the remote never reach the view.
    expect(JSON.stringify(found.body)).not.toContain('token123');
  });

  test('github.available is false, with the reason, when gh is not installed', async () => {
    world.installGh(false);
    try {
      const answer = await call('GET', query('/local-api/git/capabilities', world.root));
      expect(answer.body.github).toEqual({ available: false, reason: expect.stringContaining('not installed') });
    } finally {
      world.installGh(true);
    }
  });

  test.each([
    ['a folder that does not exist', () => path.join(world.root, 'nowhere'), 'does not exist'],
    ['a relative path', () => 'projects/app', 'not a full path'],
  ])('%s is a 400 sentence', async (_name, folder, words) => {
    const answer = await call('GET', query('/local-api/git/capabilities', folder()));
    expect(answer.status).toBe(400);
    expect(answer.body.error).toEqual(sentence);
    expect(answer.body.error).toContain(words);
  });
});

describe('connect', () => {
  test('without approval nothing is initialised', async () => {
    const folder = path.join(world.root, 'unapproved');
    fs.mkdirSync(folder);
    for (const approved of [undefined, false]) {
      const answer = await call('POST', '/local-api/git/connect', { workspacePath: folder, remoteUrl: '', approved });
      expect(answer.status).toBe(403);
      expect(answer.body.error).toMatch(/approval/);
    }
    expect(fs.existsSync(path.join(folder, '.git'))).toBe(false);
  });

  test.each([
    'http://github.com/acme/app.git',
    'file:///srv/repo.git',
    '/srv/repo.git',
    '--upload-pack=touch /tmp/x',
    'ftp://host/repo',
    'git@host:-oProxyCommand=x',
    'https://',
    // A host or user that ssh would read as an option, in every spelling of the address.
    'ssh://-oProxyCommand=calc/repo.git',
    'ssh://git@-oProxyCommand=calc/repo.git',
    'ssh://-oProxyCommand=calc@github.com/acme/app.git',
    'ssh://[-oProxyCommand=calc]/repo.git',
    'ssh://%2DoProxyCommand=calc/repo.git',
    'ssh://github.com:-oProxyCommand=calc/repo.git',
    'SSH://-oProxyCommand=calc/repo.git',
    'ssh://git:secret@github.com/acme/app.git',
    'https://-oProxyCommand=calc/repo.git',
    'https://user@-host/repo.git',
    'git@-oProxyCommand=calc:acme/app.git',
    'ssh://github.com',
  ])(
    'the remote %j is refused before Git is initialised',
    async (remoteUrl) => {
      const folder = fs.mkdtempSync(path.join(world.root, 'bad-remote-'));
      const answer = await call('POST', '/local-api/git/connect', { workspacePath: folder, remoteUrl, approved: true });
      expect(answer.status).toBe(400);
      expect(answer.body.error).toContain('https://, ssh:// or git@');
      expect(fs.existsSync(path.join(folder, '.git'))).toBe(false);
    },
  );

  test.each([
    'ssh://git@github.com/acme/app.git',
    'ssh://git@github.com:2222/acme/app.git',
    'ssh://[::1]/srv/repo.git',
    'https://bot:p%40ss@github.com/acme/app.git',
    'https://github.com/acme/-app.git',
    'git@github.com:acme/app.git',
  ])('the remote %j is set', async (remoteUrl) => {
    const folder = fs.mkdtempSync(path.join(world.root, 'good-remote-'));
    const answer = await call('POST', '/local-api/git/connect', { workspacePath: folder, remoteUrl, approved: true });
    expect(answer.status).toBe(200);
    expect(world.git(folder, 'remote', 'get-url', 'origin').trim()).toBe(remoteUrl);
  });

  test('a blank URL initialises only; a URL then sets origin, and setting it again replaces it', async () => {
    const folder = path.join(world.root, 'connected');
    fs.mkdirSync(folder);
    const init = await call('POST', '/local-api/git/connect', { workspacePath: folder, remoteUrl: '  ', approved: true });
    expect(init).toEqual({ status: 200, body: { remoteUrl: '', initialized: true, branch: 'main' } });
    expect(fs.existsSync(path.join(folder, '.git'))).toBe(true);

    for (const remoteUrl of ['git@github.com:acme/app.git', ' https://bot:secret@github.com/acme/other.git ']) {
      const answer = await call('POST', '/local-api/git/connect', { workspacePath: folder, remoteUrl, approved: true });
      expect(answer.status).toBe(200);
      expect(answer.body.initialized).toBe(false);
      expect(world.git(folder, 'remote', 'get-url', 'origin').trim()).toBe(remoteUrl.trim());
    }
    const last = await call('GET', query('/local-api/git/capabilities', folder));
    expect(last.body.repository.remoteUrl).toBe('https://github.com/acme/other.git');
  });
});

describe('lanes', () => {
  let repo: string;
  let remote: string;
  beforeAll(() => {
    repo = world.repository('project');
    remote = world.bare('remote.git');
    world.git(repo, 'remote', 'add', 'origin', remote);
  });

  const create = (title: string, extra: Record<string, unknown> = {}) =>
    call('POST', '/local-api/git/worktrees', { repositoryPath: repo, workerId: 'alex', title, approved: true, ...extra });

  test('without approval: 403, no branch, no folder, no record', async () => {
    const before = laneRows();
    const answer = await create('Unapproved work', { approved: undefined });
    expect(answer.status).toBe(403);
    expect(branches(repo)).toEqual(['main']);
    expect(laneRows()).toBe(before);
    expect(fs.existsSync(path.join(app.dataDir, 'git-lanes'))).toBe(false);
  });

  test('a lane is a worktree on its own branch, named from the title, unique, in one managed folder', async () => {
    const first = await create('Fix the login bug!');
    expect(first.status).toBe(201);
    expect(first.body).toMatchObject({ repositoryPath: repo, branchName: 'alex/fix-the-login-bug', title: 'Fix the login bug!', workerId: 'alex' });
    const second = await create('  Fix the LOGIN bug  ');
    expect(second.body.branchName).toBe('alex/fix-the-login-bug-2');
    const odd = await create('Ünïcode ../../etc/passwd --force; rm -rf ~');
    expect(odd.body.branchName).toBe('alex/unicode-etc-passwd-force-rm-rf');

    const folders = [first, second, odd].map((a) => a.body.worktreePath as string);
    expect(new Set(folders.map((f) => path.dirname(f))).size).toBe(1);
    expect(path.dirname(folders[0]).startsWith(path.join(app.dataDir, 'git-lanes'))).toBe(true);
    for (const folder of folders) expect(fs.readFileSync(path.join(folder, 'app.js'), 'utf8')).toContain('one');
    expect(world.git(repo, 'worktree', 'list', '--porcelain')).toContain(folders[2]);

    const listed = await call('GET', '/local-api/git/worktrees');
    expect(listed.body.lanes.map((l: any) => l.id)).toEqual(expect.arrayContaining([first.body.id, second.body.id, odd.body.id]));
  });

  test.each([
    ['a folder that is no repository', () => fs.mkdtempSync(path.join(world.root, 'plain-')), 400, 'not a Git repository'],
    ['a folder inside the repository', () => { const sub = path.join(repo, 'src'); fs.mkdirSync(sub, { recursive: true }); return sub; }, 400, 'inside the repository'],
    ['a repository without a commit', () => { const empty = fs.mkdtempSync(path.join(world.root, 'empty-')); world.git(empty, 'init', '--quiet'); return empty; }, 409, 'no commit yet'],
    ['a folder that does not exist', () => path.join(world.root, 'gone'), 400, 'does not exist'],
  ])('%s: a clear sentence and no branch', async (_name, folder, status, words) => {
    const repositoryPath = folder();
    const answer = await call('POST', '/local-api/git/worktrees', { repositoryPath, workerId: 'alex', title: 'Try', approved: true });
    expect(answer.status).toBe(status);
    expect(answer.body.error).toContain(words);
    if (fs.existsSync(path.join(repositoryPath, '.git'))) expect(world.git(repositoryPath, 'branch', '--list', 'alex/*').trim()).toBe('');
  });

  test('a lane of a lane is refused', async () => {
    const lane = await create('Base lane');
    const answer = await call('POST', '/local-api/git/worktrees', { repositoryPath: lane.body.worktreePath, workerId: 'alex', title: 'Nested', approved: true });
    expect(answer.status).toBe(400);
    expect(answer.body.error).toContain('is itself a lane');
  });

  test('a worktree Git fails to add leaves no branch, no folder and no record', async () => {
    const broken = world.repository('broken');
    // Git makes the branch and the folder before it fails on its own bookkeeping folder.
    fs.writeFileSync(path.join(broken, '.git', 'worktrees'), 'not a folder');
    const before = laneRows();
    const answer = await call('POST', '/local-api/git/worktrees', { repositoryPath: broken, workerId: 'alex', title: 'Doomed', approved: true });
    expect(answer.status).toBe(409);
    expect(answer.body.error).toMatch(/^Git could not create the lane/);
    expect(branches(broken)).toEqual(['main']);
    expect(laneRows()).toBe(before);
    const managed = app.software.lanes.managedFolder(fs.realpathSync(broken));
    expect(fs.existsSync(path.join(managed, 'alex--doomed'))).toBe(false);
  });

  test('status, review, commit and push, each write refused without approval', async () => {
    const lane = (await create('Add a greeting')).body;
    const id = lane.id as string;
    expect((await call('GET', `/local-api/git/worktrees/${id}`)).body).toEqual({
      dirty: false,
      changedFiles: 0,
      branchName: 'alex/add-a-greeting',
      worktreePath: lane.worktreePath,
    });

    fs.writeFileSync(path.join(lane.worktreePath, 'app.js'), 'console.log("one");\nconsole.log("three");\n');
    fs.writeFileSync(path.join(lane.worktreePath, 'greeting.txt'), 'Hello\nWorld');
    fs.mkdirSync(path.join(lane.worktreePath, 'assets'));
    fs.writeFileSync(path.join(lane.worktreePath, 'assets', 'logo.png'), Buffer.from([0x89, 0x50, 0x4e, 0x47, 0, 0, 1, 2]));
    fs.writeFileSync(path.join(lane.worktreePath, 'staged.md'), 'staged\n');
    world.git(lane.worktreePath, 'add', 'staged.md');
    world.git(lane.worktreePath, 'rm', '--quiet', 'README.md');

    const status = await call('GET', `/local-api/git/worktrees/${id}`);
    expect(status.body).toMatchObject({ dirty: true, changedFiles: 5 });

    const review = (await call('GET', `/local-api/git/worktrees/${id}/diff`)).body;
    expect(review.truncated).toBe(false);
    expect(review.files).toEqual(
      expect.arrayContaining([
        { path: 'app.js', status: 'modified', binary: false, additions: 1, deletions: 1 },
        { path: 'README.md', status: 'deleted', binary: false, additions: 0, deletions: 1 },
        { path: 'staged.md', status: 'added', binary: false, additions: 1, deletions: 0 },
        { path: 'greeting.txt', status: 'untracked', binary: false, additions: 2, deletions: 0 },
        { path: 'assets/logo.png', status: 'untracked', binary: true },
      ]),
    );
    expect(review.files).toHaveLength(5);
    expect(review.diff).toContain('-console.log("two");\n+console.log("three");');
    expect(review.diff).toContain('+++ b/greeting.txt\n@@ -0,0 +1,2 @@\n+Hello\n+World\n\\ No newline at end of file');
    expect(review.diff).toContain('Binary files /dev/null and b/assets/logo.png differ');
    expect(review.diff).not.toContain('PNG');

    // Refused writes change nothing.
    const head = world.git(lane.worktreePath, 'rev-parse', 'HEAD');
    for (const action of ['commit', 'push', 'pull-request']) {
      const refused = await call('POST', `/local-api/git/worktrees/${id}/${action}`, { message: 'x' });
      expect(refused.status, action).toBe(403);
      expect(refused.body.error, action).toEqual(sentence);
    }
    expect(world.git(lane.worktreePath, 'rev-parse', 'HEAD')).toBe(head);
    expect(world.git(remote, 'branch', '--list').trim()).toBe('');

    const committed = await call('POST', `/local-api/git/worktrees/${id}/commit`, { approved: true, message: 'Greet the world' });
    expect(committed.status).toBe(200);
    const sha = world.git(lane.worktreePath, 'rev-parse', '--short', 'HEAD').trim();
    expect(committed.body).toEqual({ result: `Committed ${sha} to alex/add-a-greeting` });
    expect(world.git(lane.worktreePath, 'log', '-1', '--format=%s%n%an').trim()).toBe('Greet the world\nTest Person');
    expect(world.git(lane.worktreePath, 'status', '--porcelain').trim()).toBe('');
    // The repository's own checkout is untouched.
    expect(world.git(repo, 'rev-parse', 'HEAD')).toBe(head);

    const again = await call('POST', `/local-api/git/worktrees/${id}/commit`, { approved: true, message: 'Nothing' });
    expect(again).toEqual({ status: 409, body: { error: 'There is nothing to commit in alex/add-a-greeting.' } });

    const pushed = await call('POST', `/local-api/git/worktrees/${id}/push`, { approved: true });
    expect(pushed).toEqual({ status: 200, body: { result: 'Pushed alex/add-a-greeting to origin' } });
    expect(world.git(remote, 'rev-parse', 'refs/heads/alex/add-a-greeting')).toBe(world.git(lane.worktreePath, 'rev-parse', 'HEAD'));
  });

  test('a commit with an empty message takes the lane title', async () => {
    const lane = (await create('Write the changelog')).body;
    fs.writeFileSync(path.join(lane.worktreePath, 'CHANGELOG.md'), '- first\n');
    const answer = await call('POST', `/local-api/git/worktrees/${lane.id}/commit`, { approved: true, message: '   ' });
    expect(answer.status).toBe(200);
    expect(world.git(lane.worktreePath, 'log', '-1', '--format=%s').trim()).toBe('Write the changelog');
  });

  test('a commit without a Git identity is refused before anything is staged', async () => {
    const lane = (await create('Anonymous change')).body;
    fs.writeFileSync(path.join(lane.worktreePath, 'note.txt'), 'x\n');
    const anonymous = await startTestApp({
      env: { ...world.env, GIT_CONFIG_GLOBAL: path.join(world.root, 'no-identity'), EMAIL: '', GIT_AUTHOR_NAME: '', GIT_COMMITTER_NAME: '' },
      db: app.db,
    });
    try {
      const answer = await anonymous.api(`/local-api/git/worktrees/${lane.id}/commit`, {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify({ approved: true, message: 'x' }),
      });
      expect(answer.status).toBe(409);
      expect(((await answer.json()) as any).error).toContain('git config --global user.name');
      expect(world.git(lane.worktreePath, 'diff', '--cached', '--name-only').trim()).toBe('');
    } finally {
      await anonymous.app.close();
    }
  });

  test('a large diff is cut with a note', async () => {
    const lane = (await create('Generate data')).body;
    const line = 'x'.repeat(99) + '\n';
    fs.writeFileSync(path.join(lane.worktreePath, 'big.txt'), line.repeat(5000)); // ~500 KB, one new file
    fs.writeFileSync(path.join(lane.worktreePath, 'app.js'), line.repeat(3000)); // ~300 KB of tracked change
    const review = (await call('GET', `/local-api/git/worktrees/${lane.id}/diff`)).body;
    expect(review.truncated).toBe(true);
    expect(review.note).toContain('was cut');
    expect(review.diff.length).toBeLessThanOrEqual(200 * 1024);
    expect(review.diff.endsWith('\n')).toBe(true);
    expect(review.files.map((f: any) => f.path).sort()).toEqual(['app.js', 'big.txt']);
  });

  test('thousands of new files: the first 2000 are listed, the rest counted in the note', async () => {
    const lane = (await create('Vendor everything')).body;
    const vendor = path.join(lane.worktreePath, 'vendor');
    fs.mkdirSync(vendor);
    for (let i = 0; i < 2100; i++) fs.writeFileSync(path.join(vendor, `f${i}.txt`), `${i}\n`);
    const review = (await call('GET', `/local-api/git/worktrees/${lane.id}/diff`)).body;
    expect(review.files).toHaveLength(2000);
    expect(review.truncated).toBe(true);
    expect(review.note).toContain('2100 files changed; the first 2000 are listed.');
  });

  test('push with no remote, and a lane whose folder was deleted by hand', async () => {
    const lonely = world.repository('lonely');
    const lane = (await call('POST', '/local-api/git/worktrees', { repositoryPath: lonely, workerId: 'maya', title: 'Research notes', approved: true })).body;
    const push = await call('POST', `/local-api/git/worktrees/${lane.id}/push`, { approved: true });
    expect(push.status).toBe(409);
    expect(push.body.error).toContain('no remote named origin');

    fs.rmSync(lane.worktreePath, { recursive: true });
    for (const [method, suffix, body] of [
      ['GET', '', undefined],
      ['GET', '/diff', undefined],
      ['POST', '/commit', { approved: true, message: 'm' }],
      ['POST', '/push', { approved: true }],
    ] as const) {
      const answer = await call(method, `/local-api/git/worktrees/${lane.id}${suffix}`, body);
      expect(answer.status, suffix).toBe(409);
      expect(answer.body.error, suffix).toContain('no longer exists');
    }
  });

  test.each([
    ['GET', ''],
    ['GET', '/diff'],
    ['POST', '/commit'],
    ['POST', '/push'],
    ['POST', '/pull-request'],
  ])('%s of a lane that does not exist%s: 404', async (method, suffix) => {
    const answer = await call(method, `/local-api/git/worktrees/no-such-lane${suffix}`, method === 'POST' ? { approved: true } : undefined);
    expect(answer.status).toBe(404);
    expect(answer.body.error).toBe('There is no Git lane no-such-lane.');
  });

  test('pull requests go through gh: missing, signed out, then opened', async () => {
    const lane = (await create('Open a pull request')).body;
    const open = () => call('POST', `/local-api/git/worktrees/${lane.id}/pull-request`, { approved: true });

    world.installGh(false);
    try {
      const missing = await open();
      expect(missing.status).toBe(409);
      expect(missing.body.error).toContain('GitHub CLI (gh) is not installed');
    } finally {
      world.installGh(true);
    }
    world.signIn(false);
    const signedOut = await open();
    expect(signedOut.status).toBe(409);
    expect(signedOut.body.error).toContain('gh auth login');
    expect(world.prArgs()).toEqual([]);

    world.signIn(true);
    const opened = await open();
    expect(opened).toEqual({ status: 200, body: { result: 'Pull request opened: https://github.com/acme/app/pull/7', url: 'https://github.com/acme/app/pull/7' } });
    expect(world.prArgs()).toEqual(['pr', 'create', '--head', 'alex/open-a-pull-request', '--title', 'Open a pull request', '--body', expect.stringContaining('alex')]);
  });
});
