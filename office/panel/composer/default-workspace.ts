import { ROUTES } from '@tellaro/protocol/paths';
import type { DefaultWorkspaceReply } from '@tellaro/protocol/status';

/**
 * The companion's default workspace, asked once: the target project a brief
 * starts from when neither its worker nor the office has used one yet.
 */
let known = '';
let asked: Promise<string> | undefined;

export function defaultWorkspace(): string {
  return known;
}

/** Asks the companion once (again after a failure); resolves to the folder or ''. */
export function loadDefaultWorkspace(http: typeof fetch = (input, init) => globalThis.fetch(input, init)): Promise<string> {
  asked ??= (async () => {
    try {
      const response = await http(ROUTES.defaultWorkspace, { cache: 'no-store' });
      const reply = response.ok ? ((await response.json()) as Partial<DefaultWorkspaceReply>) : {};
      known = typeof reply.workspacePath === 'string' ? reply.workspacePath : '';
    } catch {
      known = '';
    }
    if (!known) asked = undefined;
    return known;
  })();
  return asked;
}
