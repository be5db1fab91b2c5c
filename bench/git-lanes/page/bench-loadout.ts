// The tool loadout as the panel draws it (same templates, same styles), with
// 40 tools and 6 lanes: the cost of a first render, of a re-render after one
// tool changed, and of opening a lane's review of a diff cut at 200 KB.
import { render } from 'lit-html';
import type { GitLane, GitLaneDiff } from '../../../protocol/src/git-lanes';
import type { WorkspaceToolRecord, WorkspaceToolState } from '../../../protocol/src/workspace-tools';
import { gitControlView, type LaneReview } from '../../../office/panel/station-tools/git-control-view';
import { loadoutView } from '../../../office/panel/station-tools/loadout-view';
import '../../../office/panel/panel.css';
import '../../../office/panel/station-tools/station-tools.css';

declare global {
  interface Window {
    loadoutBench: { ready: boolean; measure(rounds: number): { first: number[]; update: number[]; review: number[]; reviewLines: number } };
  }
}

const tools: WorkspaceToolRecord[] = Array.from({ length: 40 }, (_, i) => ({
  id: `tool-${i}`,
  name: `Tool ${i}`,
  icon: '⌁',
  description: `What tool ${i} does for the workers of this desk, in one line.`,
  capabilities: ['code.read', 'repo.inspect', 'code.test'],
  installed: i % 3 === 0,
  available: i % 7 !== 0,
  allowedWorkerIds: ['alex'],
  installedWorkstationIds: i % 2 ? ['developer-desk'] : [],
}));
const lanes: GitLane[] = Array.from({ length: 6 }, (_, i) => ({
  id: `lane-${i}`,
  repositoryPath: '/home/me/project',
  worktreePath: `/home/me/.local/share/lanes/lane-${i}`,
  branchName: `alex/lane-${i}`,
  title: `Lane ${i}`,
  workerId: 'alex',
  createdAt: '2026-01-01T00:00:00Z',
}));
// A diff as the companion cuts it: 200 KB of text.
const line = `+${'const value = compute(a, b, c); '.repeat(3)}`;
const big: GitLaneDiff = {
  branchName: 'alex/lane-0',
  files: Array.from({ length: 60 }, (_, i) => ({ path: `src/module-${i}.ts`, status: 'modified', binary: false, additions: 40, deletions: 3 })),
  diff: `diff --git a/src/a.ts b/src/a.ts\n@@ -1,3 +1,4000 @@\n${Array.from({ length: Math.floor((200 * 1024) / (line.length + 1)) }, () => line).join('\n')}\n`,
  truncated: true,
  note: 'The diff is longer than 200 KB and was cut; open the lane to see the rest.',
};

const container = document.getElementById('loadout')!;
const noop = () => {};
const handlers = { pickWorkspace: noop, retry: noop, scan: noop, installDiscovered: noop, toggleTool: noop };
const gitHandlers = { connect: noop, createLane: noop, run: noop, review: noop, closeReview: noop, comment: noop, dropComment: noop, sendComments: noop };

function template(state: WorkspaceToolState, review?: LaneReview) {
  return loadoutView({
    state,
    workstationId: 'developer-desk',
    discovered: [],
    scanning: false,
    gitBlock: gitControlView({
      model: { phase: 'ready', capabilities: { repository: { path: '/home/me/project', branch: 'main', hasCommits: true }, github: { available: true } }, lanes },
      extras: (lane) => ({ dirty: lane.id === 'lane-0', baseBranch: 'main', comments: [] }),
      review,
      on: gitHandlers,
    }),
    on: handlers,
  });
}

/** Render plus the style and layout work it causes, which is what the user waits for. */
function timed(draw: () => void): number {
  const start = performance.now();
  draw();
  void container.getBoundingClientRect().height;
  void document.body.offsetHeight;
  return performance.now() - start;
}

window.loadoutBench = {
  ready: true,
  measure(rounds) {
    const first: number[] = [];
    const update: number[] = [];
    const review: number[] = [];
    const state: WorkspaceToolState = { workspacePath: '/home/me/project', tools };
    for (let i = 0; i < rounds; i++) {
      render(null, container);
      container.replaceChildren();
      // A fresh container each round: lit builds everything anew.
      const fresh = container.cloneNode(false) as HTMLElement;
      container.replaceWith(fresh);
      fresh.id = 'loadout';
      first.push(timed(() => render(template(state), fresh)));
      const changed = { ...state, tools: state.tools.map((t, n) => (n === i % 40 ? { ...t, installedWorkstationIds: t.installedWorkstationIds.length ? [] : ['developer-desk'] } : t)) };
      update.push(timed(() => render(template(changed), fresh)));
      review.push(timed(() => render(template(changed, { laneId: 'lane-0', phase: 'ready', diff: big }), fresh)));
      fresh.replaceWith(container);
    }
    return { first, update, review, reviewLines: big.diff.split('\n').length };
  },
};
