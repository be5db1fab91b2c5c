import type { GitCapabilities, GitConnectReply } from '@tellaro/protocol/git-lanes';
import { existingFolder } from './folders.js';
import type { Git } from './git.js';
import type { GitHubCli } from './github-cli.js';
import { checkedRemoteUrl, shownRemoteUrl } from './remote-url.js';

/** What the repository control shows for a workspace, and its one setup step. */
export class RepositoryInspector {
  private readonly git: Git;
  private readonly github: GitHubCli;

  constructor(options: { git: Git; github: GitHubCli }) {
    this.git = options.git;
    this.github = options.github;
  }

  async capabilities(workspacePath: string): Promise<GitCapabilities> {
    const folder = existingFolder(workspacePath);
    const [repository, github] = await Promise.all([this.repository(folder), this.github.availability(folder)]);
    return { ...(repository ? { repository } : {}), runtime: { name: 'Codex' }, github };
  }

  private async repository(folder: string): Promise<GitCapabilities['repository']> {
    const found = await this.git.repositoryOf(folder);
    if (!found) return undefined;
    const [branch, remoteUrl, hasCommits] = await Promise.all([
      this.git.currentBranch(folder),
      this.git.remoteUrl(folder),
      this.git.hasCommits(folder),
    ]);
    return {
      path: found.top,
      ...(branch ? { branch } : {}),
      ...(remoteUrl ? { remoteUrl: shownRemoteUrl(remoteUrl) } : {}),
      hasCommits,
    };
  }

  /**
   * Initialises Git in the folder when it is no repository yet, then points
   * origin at the remote (when one is given). Nothing is committed or pushed.
   * The URL is checked before anything is written.
   */
  async connect(workspacePath: string, remoteUrlText: string): Promise<GitConnectReply> {
    const folder = existingFolder(workspacePath);
    const remoteUrl = remoteUrlText.trim() ? checkedRemoteUrl(remoteUrlText) : '';
    let initialized = false;
    if (!(await this.git.repositoryOf(folder))) {
      await this.git.ok(folder, ['init', '--quiet'], `Git could not be initialised in ${folder}`);
      initialized = true;
    }
    if (remoteUrl) {
      const current = await this.git.remoteUrl(folder);
      const args = current === undefined ? ['remote', 'add', 'origin', remoteUrl] : ['remote', 'set-url', 'origin', remoteUrl];
      await this.git.ok(folder, args, 'The remote could not be set');
    }
    const branch = await this.git.currentBranch(folder);
    return { remoteUrl: remoteUrl ? shownRemoteUrl(remoteUrl) : '', initialized, ...(branch ? { branch } : {}) };
  }
}
