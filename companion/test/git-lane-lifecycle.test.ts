import fs from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { startTestApp, type TestApp } from './support.ts';
import { callJson, makeGitWorld, type GitWorld } from './git-fixtures.ts';

// Creating lanes side by side, removing them, merging them back and making
// them ready to run, on real repositories in a temp folder.
let world: GitWorld;
let app: TestApp;

beforeAll(async () => {
  world = makeGitWorld('lane-life');
  app = await startTestApp({ env: world.env, githubCacheMs: 0, gitSetupTimeoutMs: 2000 });
});
afterAll(async () => {
  await app?.close();
  world?.close();
});

const call = (method: string, pathname: string, body?: unknown) => callJson(app, method, pathname, body);
const laneRows = () => (app.db.prepare('SELECT COUNT(*) AS n FROM git_lanes').get() as { n: number }).n;
const branches = (repo: string) => world.git(repo, 'branch', '--format=%(refname:short)').trim().split('\n').sort();
const head = (folder: string, ref = 'HEAD') => world.git(folder, 'rev-parse', ref).trim();
const create = async (repositoryPath: string, title: string, workerId = 'alex') => {
  const answer = await call('POST', '/local-api/git/worktrees', { repositoryPath, workerId, title, approved: true });
  expect(answer.status, JSON.stringify(answer.body)).toBe(201);
  return answer.body;
};
const groupAlive = (pid: number) => {
  try {
    process.kill(-pid, 0);
    return true;
  } catch {
    return false;
  }
};
const commitIn = (folder: string, file: string, content: string, message = `Change ${file}`) => {
  fs.mkdirSync(path.dirname(path.join(folder, file)), { recursive: true });
  fs.writeFileSync(path.join(folder, file), content);
  world.git(folder, 'add', '--all');
  world.git(folder, 'commit', '--quiet', '-m', message);
};

describe('creating lanes at the same moment', () => {
  test('creations with the same title all get a lane of their own, and every answered lane is there', async () => {
    const repo = world.repository('crowded');
    const answers = await Promise.all(
      Array.from({ length: 4 }, () => call('POST', '/local-api/git/worktrees', { repositoryPath: repo, workerId: 'alex', title: 'Same title', approved: true })),
    );
    expect(answers.map((a) => a.status)).toEqual([201, 201, 201, 201]);
    const names = answers.map((a) => a.body.branchName).sort();
    expect(names).toEqual(['alex/same-title', 'alex/same-title-2', 'alex/same-title-3', 'alex/same-title-4']);
    const worktrees = world.git(repo, 'worktree', 'list', '--porcelain');
    for (const { body } of answers) {
      expect(fs.existsSync(path.join(body.worktreePath, 'app.js')), body.branchName).toBe(true);
      expect(worktrees).toContain(`worktree ${body.worktreePath}\n`);
      expect(head(body.worktreePath, 'HEAD')).toBe(head(repo, `refs/heads/${body.branchName}`));
    }
  });
});

describe('remove', () => {
  test('the confirmation says what is lost; the folder goes, the branch stays', async () => {
    const repo = world.repository('removing');
    const lane = await create(repo, 'Throwaway work');
    commitIn(lane.worktreePath, 'feature.js', 'one\n');
    fs.writeFileSync(path.join(lane.worktreePath, 'app.js'), 'changed\n');
    fs.writeFileSync(path.join(lane.worktreePath, 'scratch.txt'), 'new\n');

    const preview = await call('GET', `/local-api/git/worktrees/${lane.id}/remove`);
    expect(preview).toEqual({
      status: 200,
      body: { title: 'Throwaway work', branchName: 'alex/throwaway-work', baseBranch: 'main', folderExists: true, uncommittedChanges: 2, unmergedCommits: 1 },
    });

    for (const approved of [undefined, false]) {
      const refused = await call('POST', `/local-api/git/worktrees/${lane.id}/remove`, { approved });
      expect(refused.status).toBe(403);
    }
    expect(fs.existsSync(path.join(lane.worktreePath, 'scratch.txt'))).toBe(true);

    const removed = await call('POST', `/local-api/git/worktrees/${lane.id}/remove`, { approved: true });
    expect(removed).toEqual({ status: 200, body: { result: 'Removed the lane “Throwaway work”; its branch alex/throwaway-work is kept' } });
    expect(fs.existsSync(lane.worktreePath)).toBe(false);
    expect(world.git(repo, 'worktree', 'list', '--porcelain')).not.toContain(lane.worktreePath);
    expect(branches(repo)).toEqual(['alex/throwaway-work', 'main']);
    expect((await call('GET', '/local-api/git/worktrees')).body.lanes.map((l: any) => l.id)).not.toContain(lane.id);
    expect((await call('GET', `/local-api/git/worktrees/${lane.id}`)).status).toBe(404);
  });

  test('asked to, the branch is deleted too; a branch checked out elsewhere refuses before anything goes', async () => {
    const repo = world.repository('remove-branch');
    const kept = await create(repo, 'Checked out elsewhere');
    world.git(kept.worktreePath, 'checkout', '--quiet', '--detach');
    world.git(repo, 'checkout', '--quiet', kept.branchName);
    const blocked = await call('POST', `/local-api/git/worktrees/${kept.id}/remove`, { approved: true, deleteBranch: true });
    expect(blocked.status).toBe(409);
    expect(blocked.body.error).toBe(`The branch ${kept.branchName} is checked out in ${repo}, so it cannot be deleted; nothing was removed.`);
    expect(fs.existsSync(kept.worktreePath)).toBe(true);
    expect(app.software.lanes.list().map((l) => l.id)).toContain(kept.id);
    world.git(repo, 'checkout', '--quiet', 'main');

    const lane = await create(repo, 'Delete me');
    const removed = await call('POST', `/local-api/git/worktrees/${lane.id}/remove`, { approved: true, deleteBranch: true });
    expect(removed.body.result).toBe('Removed the lane “Delete me” and deleted its branch alex/delete-me');
    expect(branches(repo)).toEqual(['alex/checked-out-elsewhere', 'main']);
    expect(fs.existsSync(lane.worktreePath)).toBe(false);
  });

  test.each([
    ['its folder was deleted by hand', (lane: any) => fs.rmSync(lane.worktreePath, { recursive: true })],
    ['its folder is no worktree any more', (lane: any) => fs.rmSync(path.join(lane.worktreePath, '.git'))],
    ['its whole repository was deleted', (lane: any, repo: string) => fs.rmSync(repo, { recursive: true })],
  ])('a lane whose %s can be removed', async (_name, damage) => {
    const repo = world.repository(`damaged-${Math.random().toString(36).slice(2, 8)}`);
    const lane = await create(repo, 'Damaged lane');
    damage(lane, repo);
    const preview = await call('GET', `/local-api/git/worktrees/${lane.id}/remove`);
    expect(preview.status).toBe(200);
    const removed = await call('POST', `/local-api/git/worktrees/${lane.id}/remove`, { approved: true });
    expect(removed.status, JSON.stringify(removed.body)).toBe(200);
    expect(fs.existsSync(lane.worktreePath)).toBe(false);
    expect(app.software.lanes.list().map((l) => l.id)).not.toContain(lane.id);
    if (fs.existsSync(repo)) expect(world.git(repo, 'worktree', 'list', '--porcelain')).not.toContain(lane.worktreePath);
  });

  test('a lane with a task running in it is not removed until the task has ended', async () => {
    const repo = world.repository('busy-lane');
    const lane = await create(repo, 'Busy');
    // A running execution as the execution service records it, working in a folder of the lane.
    app.db
      .prepare(
        `INSERT INTO executions (id, title, workspace_path, sandbox, status, created_at) VALUES ('busy-run', 'Busy', ?, 'workspace-write', 'running', ?)`,
      )
      .run(path.join(lane.worktreePath, 'src'), new Date().toISOString());
    const refused = await call('POST', `/local-api/git/worktrees/${lane.id}/remove`, { approved: true });
    expect(refused).toEqual({
      status: 409,
      body: { error: 'A task is running in the lane “Busy”; wait for it to end or stop it, then remove the lane. Nothing was removed.' },
    });
    expect(fs.existsSync(path.join(lane.worktreePath, 'app.js'))).toBe(true);

    app.db.prepare(`UPDATE executions SET status = 'completed' WHERE id = 'busy-run'`).run();
    expect((await call('POST', `/local-api/git/worktrees/${lane.id}/remove`, { approved: true })).status).toBe(200);
  });

  test('removing one lane leaves the entry of another lane whose folder is missing for that lane’s own removal', async () => {
    const repo = world.repository('two-lanes');
    const gone = await create(repo, 'Gone by hand');
    const other = await create(repo, 'Removed');
    fs.rmSync(gone.worktreePath, { recursive: true });
    expect((await call('POST', `/local-api/git/worktrees/${other.id}/remove`, { approved: true })).status).toBe(200);
    const listed = world.git(repo, 'worktree', 'list', '--porcelain');
    expect(listed).toContain(`worktree ${gone.worktreePath}\n`);
    expect(listed).not.toContain(other.worktreePath);
    expect((await call('POST', `/local-api/git/worktrees/${gone.id}/remove`, { approved: true })).status).toBe(200);
    expect(world.git(repo, 'worktree', 'list', '--porcelain')).not.toContain(gone.worktreePath);
  });

  test('a lane folder that became a link: the link goes, what it pointed at stays', async () => {
    const repo = world.repository('linked-lane');
    const lane = await create(repo, 'Linked');
    const precious = fs.mkdtempSync(path.join(world.root, 'precious-'));
    fs.writeFileSync(path.join(precious, 'keep.txt'), 'keep\n');
    fs.rmSync(lane.worktreePath, { recursive: true });
    fs.symlinkSync(precious, lane.worktreePath);
    const removed = await call('POST', `/local-api/git/worktrees/${lane.id}/remove`, { approved: true });
    expect(removed.status).toBe(200);
    expect(fs.readFileSync(path.join(precious, 'keep.txt'), 'utf8')).toBe('keep\n');
    expect(fs.existsSync(lane.worktreePath)).toBe(false);
  });
});

describe('merge back', () => {
  test('a fast-forward when main has not moved, keeping main’s own uncommitted changes', async () => {
    const repo = world.repository('merge-ff');
    const lane = await create(repo, 'Fast work');
    expect(lane.baseBranch).toBe('main');
    commitIn(lane.worktreePath, 'feature.js', 'feature\n');
    fs.writeFileSync(path.join(repo, 'README.md'), '# App, edited by hand\n');
    fs.writeFileSync(path.join(repo, 'notes.txt'), 'mine\n');

    const refused = await call('POST', `/local-api/git/worktrees/${lane.id}/merge`, {});
    expect(refused.status).toBe(403);
    const merged = await call('POST', `/local-api/git/worktrees/${lane.id}/merge`, { approved: true });
    expect(merged.status, JSON.stringify(merged.body)).toBe(200);
    expect(merged.body.result).toMatch(/^Fast-forwarded main to [0-9a-f]+ with the work of alex\/fast-work$/);
    expect(head(repo, 'main')).toBe(head(lane.worktreePath));
    expect(fs.readFileSync(path.join(repo, 'feature.js'), 'utf8')).toBe('feature\n');
    expect(fs.readFileSync(path.join(repo, 'README.md'), 'utf8')).toBe('# App, edited by hand\n');
    expect(fs.readFileSync(path.join(repo, 'notes.txt'), 'utf8')).toBe('mine\n');
    expect(world.git(repo, 'status', '--porcelain')).toBe(' M README.md\n?? notes.txt\n');

    const again = await call('POST', `/local-api/git/worktrees/${lane.id}/merge`, { approved: true });
    expect(again).toEqual({ status: 409, body: { error: 'main already has every commit of alex/fast-work; there is nothing to merge.' } });
  });

  test('a merge commit when main moved on; a branch nobody has checked out moves alone', async () => {
    const repo = world.repository('merge-commit');
    const lane = await create(repo, 'Parallel work');
    commitIn(lane.worktreePath, 'lane.js', 'lane\n');
    commitIn(repo, 'main.js', 'main\n');
    const before = head(repo, 'main');
    const merged = await call('POST', `/local-api/git/worktrees/${lane.id}/merge`, { approved: true });
    expect(merged.body.result).toMatch(/^Merged alex\/parallel-work into main as [0-9a-f]+$/);
    expect(world.git(repo, 'log', '-1', '--format=%P%n%s', 'main').trim()).toBe(`${before} ${head(lane.worktreePath)}\nMerge branch 'alex/parallel-work' into main`);
    expect(fs.readFileSync(path.join(repo, 'lane.js'), 'utf8')).toBe('lane\n');
    expect(world.git(repo, 'status', '--porcelain')).toBe('');

    // The lane was made from "release", which is checked out nowhere when it merges.
    world.git(repo, 'checkout', '--quiet', '-b', 'release');
    const fromRelease = await create(repo, 'Release fix');
    world.git(repo, 'checkout', '--quiet', 'main');
    commitIn(fromRelease.worktreePath, 'fix.js', 'fix\n');
    const mainBefore = head(repo, 'main');
    const released = await call('POST', `/local-api/git/worktrees/${fromRelease.id}/merge`, { approved: true });
    expect(released.body.result).toMatch(/^Fast-forwarded release to/);
    expect(head(repo, 'release')).toBe(head(fromRelease.worktreePath));
    expect(head(repo, 'main')).toBe(mainBefore);
    expect(fs.existsSync(path.join(repo, 'fix.js'))).toBe(false);
  });

  test.each([
    {
      name: 'a conflict names the files and changes nothing',
      prepare: (repo: string, lane: string) => {
        commitIn(lane, 'app.js', 'lane version\n');
        commitIn(lane, 'docs/guide.md', 'lane guide\n');
        commitIn(repo, 'app.js', 'main version\n');
        commitIn(repo, 'docs/guide.md', 'main guide\n');
      },
      error: 'Merging alex/blocked into main would conflict in app.js, docs/guide.md; nothing was changed.',
    },
    {
      name: 'main’s uncommitted change to a file the merge changes refuses',
      prepare: (repo: string, lane: string) => {
        commitIn(lane, 'app.js', 'lane version\n');
        fs.writeFileSync(path.join(repo, 'app.js'), 'hand edit\n');
      },
      error: 'has uncommitted changes to app.js that merging into main would overwrite',
    },
    {
      name: 'an untracked or ignored file of main where the merge adds one refuses',
      prepare: (repo: string, lane: string) => {
        commitIn(lane, '.env.example', 'KEY=\n');
        commitIn(lane, 'build/out.txt', 'out\n');
        fs.writeFileSync(path.join(repo, '.env.example'), 'KEY=mine\n');
        fs.mkdirSync(path.join(repo, 'build'));
        fs.writeFileSync(path.join(repo, 'build', 'out.txt'), 'local build\n');
        fs.writeFileSync(path.join(repo, '.git', 'info', 'exclude'), 'build/\n');
      },
      error: 'has uncommitted changes to .env.example, build/out.txt that merging',
    },
    {
      name: 'a staged change in main to a file the merge changes refuses',
      prepare: (repo: string, lane: string) => {
        commitIn(lane, 'README.md', '# Lane\n');
        fs.writeFileSync(path.join(repo, 'README.md'), '# Staged\n');
        world.git(repo, 'add', 'README.md');
      },
      error: 'has uncommitted changes to README.md',
    },
    {
      name: 'the lane’s own uncommitted changes refuse',
      prepare: (_repo: string, lane: string) => {
        commitIn(lane, 'done.js', 'done\n');
        fs.writeFileSync(path.join(lane, 'half.js'), 'half\n');
      },
      error: 'alex/blocked has 1 uncommitted change; commit it first so the merge carries it. Nothing was changed.',
    },
  ])('$name', async ({ prepare, error }) => {
    const repo = world.repository(`blocked-${Math.random().toString(36).slice(2, 8)}`);
    const lane = await create(repo, 'Blocked');
    prepare(repo, lane.worktreePath);
    const mainBefore = head(repo, 'main');
    const laneBefore = head(lane.worktreePath);
    const statusBefore = world.git(repo, 'status', '--porcelain', '--ignored');
    const files = ['app.js', 'README.md', '.env.example', 'build/out.txt'].map((f) => {
      const full = path.join(repo, f);
      return fs.existsSync(full) ? fs.readFileSync(full, 'utf8') : null;
    });

    const answer = await call('POST', `/local-api/git/worktrees/${lane.id}/merge`, { approved: true });
    expect(answer.status).toBe(409);
    expect(answer.body.error).toContain(error);
    expect(head(repo, 'main')).toBe(mainBefore);
    expect(head(lane.worktreePath)).toBe(laneBefore);
    expect(world.git(repo, 'status', '--porcelain', '--ignored')).toBe(statusBefore);
    expect(fs.existsSync(path.join(repo, '.git', 'MERGE_HEAD'))).toBe(false);
    expect(
      ['app.js', 'README.md', '.env.example', 'build/out.txt'].map((f) => {
        const full = path.join(repo, f);
        return fs.existsSync(full) ? fs.readFileSync(full, 'utf8') : null;
      }),
    ).toEqual(files);
  });
});

describe('ready to run', () => {
  test('.worktreeinclude copies the ignored files it names, as real files, and nothing else', async () => {
    const repo = world.repository('includes');
    fs.writeFileSync(path.join(repo, '.gitignore'), '.env\n*.local\nnode_modules/\nsecrets/\n-rf\n*.weird\n');
    commitIn(repo, '.gitignore', fs.readFileSync(path.join(repo, '.gitignore'), 'utf8'));
    fs.writeFileSync(path.join(repo, '.env'), 'TOKEN=abc\n');
    fs.mkdirSync(path.join(repo, 'config'));
    fs.writeFileSync(path.join(repo, 'config', 'db.local'), 'db\n');
    fs.chmodSync(path.join(repo, 'config', 'db.local'), 0o600);
    fs.mkdirSync(path.join(repo, 'node_modules', 'dep'), { recursive: true });
    fs.writeFileSync(path.join(repo, 'node_modules', 'dep', 'index.js'), 'big\n');
    fs.writeFileSync(path.join(repo, 'untracked.local.txt'), 'not ignored\n');
    fs.writeFileSync(path.join(repo, '-rf'), 'dash\n');
    fs.writeFileSync(path.join(repo, 'line\nbreak.weird'), 'newline\n');
    const outside = path.join(world.root, 'outside-secret.txt');
    fs.writeFileSync(outside, 'outside\n');
    fs.mkdirSync(path.join(repo, 'secrets'));
    fs.symlinkSync(outside, path.join(repo, 'secrets', 'linked.local'));
    fs.writeFileSync(
      path.join(repo, '.worktreeinclude'),
      '# what a lane needs to run\n.env\n*.local\n-rf\n*.weird\nuntracked.local.txt\n../outside-secret.txt\n/etc/passwd\n',
    );

    const lane = await create(repo, 'Ready');
    expect([...lane.copiedFiles].sort()).toEqual(['-rf', '.env', 'config/db.local', 'line\nbreak.weird'].sort());
    const copy = (f: string) => path.join(lane.worktreePath, f);
    expect(fs.readFileSync(copy('.env'), 'utf8')).toBe('TOKEN=abc\n');
    expect(fs.lstatSync(copy('.env')).isFile()).toBe(true);
    expect(fs.lstatSync(copy('config/db.local')).mode & 0o777).toBe(0o600);
    expect(fs.readFileSync(copy('line\nbreak.weird'), 'utf8')).toBe('newline\n');
    for (const absent of ['node_modules', 'untracked.local.txt', 'secrets', 'outside-secret.txt']) expect(fs.existsSync(copy(absent)), absent).toBe(false);
    // A copy, not a link: changing it leaves the repository's file alone.
    fs.writeFileSync(copy('.env'), 'TOKEN=lane\n');
    expect(fs.readFileSync(path.join(repo, '.env'), 'utf8')).toBe('TOKEN=abc\n');
    // Copied files are ignored, so the lane is clean.
    expect((await call('GET', `/local-api/git/worktrees/${lane.id}`)).body.changedFiles).toBe(0);
  });

  test('without a .worktreeinclude nothing is copied; a linked one refuses and leaves nothing', async () => {
    const repo = world.repository('no-includes');
    fs.writeFileSync(path.join(repo, '.git', 'info', 'exclude'), '.env\n');
    fs.writeFileSync(path.join(repo, '.env'), 'x\n');
    expect((await create(repo, 'Plain')).copiedFiles).toEqual([]);

    const patterns = path.join(world.root, 'patterns');
    fs.writeFileSync(patterns, '.env\n');
    fs.symlinkSync(patterns, path.join(repo, '.worktreeinclude'));
    const before = laneRows();
    const answer = await call('POST', '/local-api/git/worktrees', { repositoryPath: repo, workerId: 'alex', title: 'Linked include', approved: true });
    expect(answer.status).toBe(409);
    expect(answer.body.error).toContain('is not a plain file');
    expect(laneRows()).toBe(before);
    expect(branches(repo)).toEqual(['alex/plain', 'main']);
  });

  test('a tracked link in the lane is not written through', async () => {
    const repo = world.repository('link-trap');
    const target = fs.mkdtempSync(path.join(world.root, 'trap-target-'));
    fs.symlinkSync(target, path.join(repo, 'conf'));
    world.git(repo, 'add', 'conf');
    world.git(repo, 'commit', '--quiet', '-m', 'A link');
    // The repository's own checkout has a real folder there now, with an ignored file in it.
    fs.rmSync(path.join(repo, 'conf'));
    fs.mkdirSync(path.join(repo, 'conf'));
    fs.writeFileSync(path.join(repo, 'conf', 'app.local'), 'local\n');
    fs.writeFileSync(path.join(repo, '.git', 'info', 'exclude'), '*.local\n');
    fs.writeFileSync(path.join(repo, '.worktreeinclude'), '*.local\n');
    const lane = await create(repo, 'Trap');
    expect(lane.copiedFiles).toEqual([]);
    expect(fs.readdirSync(target)).toEqual([]);
  });

  const setupRepo = (name: string, script: string) => {
    const repo = world.repository(name);
    commitIn(repo, '.tellaro/setup.sh', script, 'Setup script');
    return repo;
  };
  const settled = async (id: string) => {
    await app.software.lanes.setupSettled(id);
    return (await call('GET', `/local-api/git/worktrees/${id}`)).body.setup;
  };

  test('the setup script waits for approval once per repository, then runs in every new lane with its output kept', async () => {
    const repo = setupRepo('with-setup', 'echo "setting up in $(basename "$PWD")"\ntouch ready.marker\necho warning >&2\n');
    const first = await create(repo, 'First');
    expect(first.setup).toEqual({ state: 'approval', script: '.tellaro/setup.sh', output: '' });
    expect(fs.existsSync(path.join(first.worktreePath, 'ready.marker'))).toBe(false);

    expect((await call('POST', `/local-api/git/worktrees/${first.id}/setup`, { approved: false })).status).toBe(403);
    const started = await call('POST', `/local-api/git/worktrees/${first.id}/setup`, { approved: true });
    expect(started.status).toBe(200);
    const done = await settled(first.id);
    expect(done.state).toBe('succeeded');
    // Standard output and error both reach the lane's activity.
    expect(done.output).toContain('setting up in alex--first\n');
    expect(done.output).toContain('warning\n');
    expect(fs.existsSync(path.join(first.worktreePath, 'ready.marker'))).toBe(true);

    const second = await create(repo, 'Second');
    expect(second.setup.state).toBe('running');
    expect((await settled(second.id)).state).toBe('succeeded');
    expect(fs.existsSync(path.join(second.worktreePath, 'ready.marker'))).toBe(true);

    // A changed script is a new script: it waits for approval again.
    commitIn(repo, '.tellaro/setup.sh', 'touch changed.marker\n', 'Change the setup');
    const third = await create(repo, 'Third');
    expect(third.setup.state).toBe('approval');
    expect(fs.existsSync(path.join(third.worktreePath, 'changed.marker'))).toBe(false);
  });

  test.each([
    ['a failing script', 'echo broken; exit 3\n', 'The setup script ended with exit code 3.', 'broken\n'],
    ['a script that hangs, with a child in the background', 'sleep 300 &\necho started\nsleep 300\n', 'The setup script was stopped after 2 s.', 'started\n'],
  ])('%s fails with a sentence and its output', async (_name, script, error, output) => {
    const repo = setupRepo(`setup-${Math.random().toString(36).slice(2, 8)}`, `echo $$ > setup.pid\n${script}`);
    const lane = await create(repo, 'Setup');
    await call('POST', `/local-api/git/worktrees/${lane.id}/setup`, { approved: true });
    expect(await settled(lane.id)).toEqual({ state: 'failed', script: '.tellaro/setup.sh', output, error });
    const pid = Number(fs.readFileSync(path.join(lane.worktreePath, 'setup.pid'), 'utf8'));
    // Nothing of the script's process group is left (an orphan is reaped a moment later).
    const deadline = Date.now() + 3000;
    while (groupAlive(pid) && Date.now() < deadline) await new Promise((resolve) => setTimeout(resolve, 50));
    expect(groupAlive(pid)).toBe(false);
  });

  test('removing a lane while its setup script runs ends the script first', async () => {
    const repo = setupRepo('setup-then-remove', 'echo $$ > "$TELLARO_LANE/../setup-then-remove.pid"\nsleep 300\n');
    const lane = await create(repo, 'Short lived');
    await call('POST', `/local-api/git/worktrees/${lane.id}/setup`, { approved: true });
    const pidFile = path.join(path.dirname(lane.worktreePath), 'setup-then-remove.pid');
    await expect.poll(() => fs.existsSync(pidFile) && fs.readFileSync(pidFile, 'utf8').trim() !== '').toBe(true);
    const pid = Number(fs.readFileSync(pidFile, 'utf8'));
    fs.rmSync(pidFile);
    const removed = await call('POST', `/local-api/git/worktrees/${lane.id}/remove`, { approved: true });
    expect(removed.status).toBe(200);
    expect(fs.existsSync(lane.worktreePath)).toBe(false);
    await expect.poll(() => groupAlive(pid), { timeout: 3000 }).toBe(false);
  });

  test('a linked .tellaro folder is no setup script', async () => {
    const repo = world.repository('linked-setup');
    const elsewhere = fs.mkdtempSync(path.join(world.root, 'elsewhere-'));
    fs.writeFileSync(path.join(elsewhere, 'setup.sh'), 'touch pwned\n');
    fs.symlinkSync(elsewhere, path.join(repo, '.tellaro'));
    world.git(repo, 'add', '.tellaro');
    world.git(repo, 'commit', '--quiet', '-m', 'Linked setup');
    const lane = await create(repo, 'Linked setup');
    expect(lane.setup).toBeUndefined();
    const refused = await call('POST', `/local-api/git/worktrees/${lane.id}/setup`, { approved: true });
    expect(refused.status).toBe(409);
    expect(fs.existsSync(path.join(lane.worktreePath, 'pwned'))).toBe(false);
  });
});

describe('refusals of the new lane routes', () => {
  test.each([
    ['GET', '/remove'],
    ['POST', '/remove'],
    ['POST', '/merge'],
    ['POST', '/setup'],
  ])('%s %s of a lane that does not exist: 404', async (method, suffix) => {
    const answer = await call(method, `/local-api/git/worktrees/no-such-lane${suffix}`, method === 'POST' ? { approved: true } : undefined);
    expect(answer).toEqual({ status: 404, body: { error: 'There is no Git lane no-such-lane.' } });
  });

  test('merge and setup of a lane whose folder is gone: 409 with a sentence', async () => {
    const repo = world.repository('gone-lane');
    const lane = await create(repo, 'Gone');
    fs.rmSync(lane.worktreePath, { recursive: true });
    for (const action of ['merge', 'setup']) {
      const answer = await call('POST', `/local-api/git/worktrees/${lane.id}/${action}`, { approved: true });
      expect(answer.status, action).toBe(409);
      expect(answer.body.error, action).toContain('no longer exists');
    }
  });
});
