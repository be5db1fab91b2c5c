import path from 'node:path';
import type { Db } from '../db/database.js';
import { realFolder } from '../git/folders.js';
import { Git } from '../git/git.js';
import { GitHubCli } from '../git/github-cli.js';
import { LaneStore } from '../git/lane-store.js';
import { LaneService } from '../git/lanes.js';
import { ProgramRunner } from '../git/programs.js';
import { RepositoryInspector } from '../git/repository.js';
import { SetupRuns } from '../git/setup-script.js';
import { gitRoutes } from '../git/routes.js';
import type { CompanionServer } from '../http/companion-server.js';
import { toolRoutes } from './routes.js';
import { ToolStore } from './tool-store.js';
import { WorkspaceTools } from './workspace-tools.js';

/** Workspace tools, MCP servers and Git lanes, wired once for the app. */
export class WorkstationSoftware {
  readonly tools: WorkspaceTools;
  readonly lanes: LaneService;
  readonly repository: RepositoryInspector;
  private readonly runner: ProgramRunner;
  private readonly setups: SetupRuns;
  private readonly env: NodeJS.ProcessEnv;

  constructor(options: { db: Db; dataDir: string; env: NodeJS.ProcessEnv; githubCacheMs?: number; setupTimeoutMs?: number }) {
    this.env = options.env;
    this.runner = new ProgramRunner({ env: options.env });
    const git = new Git(this.runner);
    const github = new GitHubCli({ runner: this.runner, cacheMs: options.githubCacheMs });
    const laneStore = new LaneStore({ db: options.db });
    this.setups = new SetupRuns({ env: options.env, timeoutMs: options.setupTimeoutMs });
    const taskRunningIn = options.db.prepare(
      `SELECT 1 FROM executions WHERE status = 'running' AND (workspace_path = ? OR substr(workspace_path, 1, ?) = ?) LIMIT 1`,
    );
    this.lanes = new LaneService({
      git,
      github,
      store: laneStore,
      lanesRoot: path.join(options.dataDir, 'git-lanes'),
      setups: this.setups,
      taskRunningIn: (folder) => taskRunningIn.get(folder, folder.length + 1, `${folder}/`) !== undefined,
    });
    this.repository = new RepositoryInspector({ git, github });
    this.tools = new WorkspaceTools({
      store: new ToolStore({ db: options.db }),
      github,
      env: options.env,
      laneRepository: (folder) => {
        const lane = laneStore.all().find((candidate) => realFolder(candidate.worktreePath) === folder);
        return lane && laneStore.repositoryKeyOf(lane.id);
      },
    });
  }

  routes(app: CompanionServer): void {
    toolRoutes(app, { tools: this.tools, env: this.env });
    gitRoutes(app, { repository: this.repository, lanes: this.lanes });
  }

  /** Ends any git, gh or lane setup script still running. */
  close(): void {
    this.runner.stopAll();
    this.setups.stopAll();
  }
}
