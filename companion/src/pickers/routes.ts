import fs from 'node:fs';
import path from 'node:path';
import type { OkReply } from '@tellaro/protocol/common';
import { ROUTES } from '@tellaro/protocol/paths';
import { OpenWorkspaceBody, type PickFileReply, type PickWorkspaceReply } from '@tellaro/protocol/pickers';
import type { CompanionServer } from '../http/companion-server.js';
import { inspectInside, type EntryKind } from '../files/inside-folder.js';
import { HttpError } from '../http/errors.js';
import { hasDisplay, launchDetached, runProgram } from './desktop.js';

export interface PickerDeps {
  zenity: string;
  xdgOpen: string;
  env: NodeJS.ProcessEnv;
}

/**
 * Native file and folder choosers (zenity) and the file manager (xdg-open).
 * One chooser at a time: a second request while a dialog is open is refused.
 */
export function pickerRoutes(app: CompanionServer, overrides: Partial<PickerDeps> = {}): void {
  const deps: PickerDeps = { zenity: 'zenity', xdgOpen: 'xdg-open', env: process.env, ...overrides };
  let dialogOpen = false;

  async function choose(directory: boolean): Promise<string | null> {
    const what = directory ? 'folder picker' : 'file picker';
    if (!hasDisplay(deps.env)) throw new HttpError(503, `No ${what} is available: there is no graphical desktop session.`);
    if (dialogOpen) throw new HttpError(409, 'A picker is already open; finish it first.');
    dialogOpen = true;
    try {
      const args = ['--file-selection', `--title=${directory ? 'Choose a folder' : 'Choose a file'}`];
      if (directory) args.push('--directory');
      const { code, stdout, stderr } = await runProgram(deps.zenity, args, deps.env, what);
      if (code === 0) return stdout.replace(/\r?\n$/, '') || null;
      if (/cannot open display/i.test(stderr)) {
        throw new HttpError(503, `No ${what} is available: the desktop display cannot be opened.`);
      }
      if (code === 1) return null; // cancelled
      const detail = stderr.trim().split('\n').pop();
      throw new HttpError(500, `The ${what} failed${detail ? `: ${detail}` : ''}.`.replace(/\.\.$/, '.'));
    } finally {
      dialogOpen = false;
    }
  }

  app.post(ROUTES.pickFile, async (): Promise<PickFileReply> => {
    const chosen = await choose(false);
    if (!chosen) return {};
    // Looked at where it lies, never through a link: a task is later pointed at this very path.
    let entry: EntryKind;
    try {
      entry = await inspectInside(path.dirname(chosen), path.basename(chosen));
    } catch {
      throw new HttpError(400, `The chosen file ${chosen} cannot be read.`);
    }
    if (entry.kind === 'link') throw new HttpError(400, `The chosen file ${chosen} is a link to ${entry.target}; choose the file itself.`);
    // A folder is referenced in place like a file; a FIFO, socket or device is nothing a task can read.
    if (entry.kind !== 'file' && entry.kind !== 'folder') throw new HttpError(400, `The chosen file ${chosen} is not a regular file that can be read.`);
    return { file: { name: path.basename(chosen), path: chosen, size: entry.size } };
  });

  app.post(ROUTES.pickWorkspace, async (): Promise<PickWorkspaceReply> => {
    const chosen = await choose(true);
    return chosen ? { workspacePath: chosen } : {};
  });

  app.post(
    ROUTES.openWorkspace,
    { bodyLimit: 16 * 1024, schema: { body: OpenWorkspaceBody } },
    async (request) => {
      const folder = request.body.workspacePath;
      let isFolder = false;
      try {
        isFolder = fs.statSync(folder).isDirectory();
      } catch {
        // reported below
      }
      if (!isFolder) throw new HttpError(400, `The folder ${folder} does not exist.`);
      if (!hasDisplay(deps.env)) throw new HttpError(503, 'No file manager is available: there is no graphical desktop session.');
      await launchDetached(deps.xdgOpen, [path.resolve(folder)], deps.env, 'file manager');
      return { ok: true } satisfies OkReply;
    },
  );
}
