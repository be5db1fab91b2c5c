// Lane creation, status, review, commit, merge back and removal through the
// built companion's HTTP routes, on a repository of 5,000 files; plain Git
// doing the same is measured beside each, since the machine is shared.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '..', '..');
const serverScript = path.join(repo, 'build', 'app', 'companion', 'server.mjs');
const node = fs.existsSync(path.join(repo, 'build', 'app', 'node')) ? path.join(repo, 'build', 'app', 'node') : process.execPath;
const FILES = 5000;
const LANES = Number(process.env.LANES_BENCH_LANES ?? 8);
const STATUS_ROUNDS = 30;
const COMMITS = 10;

if (!fs.existsSync(serverScript)) {
  console.error(`${serverScript} is missing: run "make build" first.`);
  process.exit(1);
}
fs.mkdirSync(path.join(repo, 'build', 'test-tmp'), { recursive: true });
const root = fs.mkdtempSync(path.join(repo, 'build', 'test-tmp', 'bench-lanes-'));
const home = path.join(root, 'home');
fs.mkdirSync(home, { recursive: true });
fs.writeFileSync(path.join(home, '.gitconfig'), '[user]\n\tname = Bench\n\temail = bench@example.com\n[init]\n\tdefaultBranch = main\n');
const env = { ...process.env, HOME: home, GIT_CONFIG_NOSYSTEM: '1', GIT_CEILING_DIRECTORIES: root, CODEX_HOME: path.join(root, 'codex-home') };
const git = (cwd, ...args) => execFileSync('git', args, { cwd, env, encoding: 'utf8' });

const p50 = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const time = async (fn) => {
  const start = performance.now();
  await fn();
  return performance.now() - start;
};

// The repository: 50 folders of 100 small source files, one commit.
const project = path.join(root, 'project');
for (let d = 0; d < FILES / 100; d++) {
  const dir = path.join(project, `module-${d}`);
  fs.mkdirSync(dir, { recursive: true });
  for (let f = 0; f < 100; f++) {
    fs.writeFileSync(path.join(dir, `file-${f}.js`), `export const value${f} = ${d * 100 + f};\n// ${'x'.repeat(120)}\n`);
  }
}
git(project, 'init', '--quiet');
git(project, 'add', '--all');
git(project, 'commit', '--quiet', '-m', 'Five thousand files');

const child = spawn(node, [serverScript], {
  env: {
    ...env,
    QUORVANE_COMPANION_PORT: '0',
    QUORVANE_DATA_DIR: path.join(root, 'data'),
    QUORVANE_WORKSPACE: path.join(root, 'workspace'),
    QUORVANE_CODEX_ENTRYPOINT: path.join(root, 'no-codex'),
    QUORVANE_OFFICE_DIR: path.join(root, 'office'),
  },
  stdio: ['ignore', 'pipe', 'inherit'],
});
const port = await new Promise((resolve, reject) => {
  const lines = readline.createInterface({ input: child.stdout });
  lines.on('line', (line) => {
    const match = /listening at http:\/\/127\.0\.0\.1:(\d+)/i.exec(line) ?? /"port":(\d+)/.exec(line);
    if (match) resolve(Number(match[1]));
  });
  child.once('exit', (code) => reject(new Error(`the companion ended (${code}) before it listened`)));
});
const token = fs.readFileSync(path.join(root, 'data', 'local-api-token'), 'utf8').trim();
async function api(method, pathname, body) {
  const response = await fetch(`http://127.0.0.1:${port}${pathname}`, {
    method,
    headers: { authorization: `Bearer ${token}`, ...(body ? { 'content-type': 'application/json' } : {}) },
    body: body ? JSON.stringify(body) : undefined,
  });
  const json = await response.json();
  if (!response.ok) throw new Error(`${method} ${pathname}: ${response.status} ${json.error}`);
  return json;
}

try {
  const creations = [];
  const lanes = [];
  for (let i = 0; i < LANES; i++) {
    let lane;
    creations.push(await time(async () => (lane = await api('POST', '/local-api/git/worktrees', { repositoryPath: project, workerId: 'alex', title: `Bench lane ${i}`, approved: true }))));
    lanes.push(lane);
  }
  // Plain `git worktree add` of the same repository beside it: what Git itself needs.
  const plainAdds = [];
  for (let i = 0; i < Math.min(4, LANES); i++) {
    plainAdds.push(await time(async () => git(project, 'worktree', 'add', '--quiet', '-b', `plain-${i}`, path.join(root, `plain-${i}`), 'HEAD')));
  }
  const lane = lanes[0];
  for (let f = 0; f < 10; f++) fs.appendFileSync(path.join(lane.worktreePath, `module-${f}`, 'file-0.js'), '// changed\n');
  const statuses = [];
  const plain = [];
  for (let i = 0; i < STATUS_ROUNDS; i++) {
    statuses.push(await time(() => api('GET', `/local-api/git/worktrees/${lane.id}`)));
    plain.push(await time(async () => git(lane.worktreePath, 'status', '--porcelain')));
  }
  const reviews = [];
  for (let i = 0; i < 10; i++) reviews.push(await time(() => api('GET', `/local-api/git/worktrees/${lane.id}/diff`)));
  const commits = [];
  for (let i = 0; i < COMMITS; i++) {
    for (let f = 0; f < 5; f++) fs.appendFileSync(path.join(lane.worktreePath, `module-${i}`, `file-${f + 1}.js`), `// round ${i}\n`);
    commits.push(await time(() => api('POST', `/local-api/git/worktrees/${lane.id}/commit`, { approved: true, message: `Round ${i}` })));
  }
  // Merge back: each other lane commits one file of its own, then merges into main; the first is a
  // fast-forward, the rest merge commits (main has moved on). Plain Git beside it: the same branches
  // in a clone of the repository, merged with "git merge --no-edit".
  const plainRepo = path.join(root, 'plain-merge');
  git(root, 'clone', '--quiet', project, plainRepo);
  const merges = [];
  const plainMerges = [];
  for (let i = 1; i < lanes.length; i++) {
    fs.writeFileSync(path.join(lanes[i].worktreePath, `lane-${i}.txt`), `lane ${i}\n`);
    git(lanes[i].worktreePath, 'add', '--all');
    git(lanes[i].worktreePath, 'commit', '--quiet', '-m', `Lane ${i}`);
    git(plainRepo, 'branch', `plain-lane-${i}`, 'origin/main');
    git(plainRepo, 'worktree', 'add', '--quiet', path.join(root, `plain-lane-${i}`), `plain-lane-${i}`);
    fs.writeFileSync(path.join(root, `plain-lane-${i}`, `lane-${i}.txt`), `lane ${i}\n`);
    git(path.join(root, `plain-lane-${i}`), 'add', '--all');
    git(path.join(root, `plain-lane-${i}`), 'commit', '--quiet', '-m', `Lane ${i}`);
  }
  for (let i = 1; i < lanes.length; i++) {
    merges.push(await time(() => api('POST', `/local-api/git/worktrees/${lanes[i].id}/merge`, { approved: true })));
    plainMerges.push(await time(async () => git(plainRepo, 'merge', '--quiet', '--no-edit', `plain-lane-${i}`)));
  }
  // Removal of every lane (its worktree of 5,000 files and its entry), beside plain "git worktree remove".
  const removals = [];
  for (const each of lanes) removals.push(await time(() => api('POST', `/local-api/git/worktrees/${each.id}/remove`, { approved: true })));
  const plainRemovals = [];
  for (let i = 0; i < Math.min(4, LANES); i++) {
    plainRemovals.push(await time(async () => git(project, 'worktree', 'remove', '--force', path.join(root, `plain-${i}`))));
  }
  const ms = (v) => `${v.toFixed(1)} ms`;
  console.log(`repository: ${FILES} files; git ${git(project, '--version').trim().replace('git version ', '')}`);
  console.log(`load average at the end: ${fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')} (shared machine)`);
  console.log(`lane creation (worktree of ${FILES} files, own branch): p50 ${ms(p50(creations))} over ${LANES} (min ${ms(Math.min(...creations))}, max ${ms(Math.max(...creations))}); plain "git worktree add" beside it: p50 ${ms(p50(plainAdds))}`);
  console.log(`lane status (10 changed files): p50 ${ms(p50(statuses))} over ${STATUS_ROUNDS}; plain "git status --porcelain" beside it: p50 ${ms(p50(plain))}`);
  console.log(`review changes (diff of 10 files): p50 ${ms(p50(reviews))} over 10`);
  console.log(`commit (5 changed files, stage all + commit): p50 ${ms(p50(commits))} over ${COMMITS}`);
  console.log(`merge back into main (1 fast-forward, then merge commits): p50 ${ms(p50(merges))} over ${merges.length}; plain "git merge --no-edit" beside it: p50 ${ms(p50(plainMerges))}`);
  console.log(`lane removal (worktree of ${FILES} files): p50 ${ms(p50(removals))} over ${removals.length}; plain "git worktree remove --force" beside it: p50 ${ms(p50(plainRemovals))}`);
} finally {
  child.kill('SIGTERM');
  await new Promise((resolve) => child.once('exit', resolve));
  fs.rmSync(root, { recursive: true, force: true });
}
