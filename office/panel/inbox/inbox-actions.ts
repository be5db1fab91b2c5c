import { errorMessage, pickFile, pickWorkspaceFolder } from '../shared/companion-requests';
import { lastSegment, linkItem, noteItem } from './inbox-store';
import type { PanelContext } from '../panel-context';
import type { InboxAddKind, InboxHandlers } from './inbox-view';

function added(ctx: PanelContext): void {
  ctx.renderWorker();
  ctx.showInventoryView('dialogue');
}

/** Adds context to the selected worker's Inbox; pickers ask the companion. */
export async function addToInbox(ctx: PanelContext, kind: InboxAddKind): Promise<void> {
  const workerId = ctx.state.selectedWorkerId;
  if (!workerId) return;
  switch (kind) {
    case 'file':
      try {
        const file = await pickFile();
        if (!file) return;
        ctx.inbox.add(workerId, { type: 'file', title: file.name, path: file.path, size: file.size });
        added(ctx);
        ctx.notify(`${file.name} linked from your computer`, 'success');
      } catch (error) {
        ctx.notify(errorMessage(error, 'Unable to link file'), 'info');
      }
      return;
    case 'folder':
      try {
        const path = await pickWorkspaceFolder();
        if (!path) return;
        ctx.inbox.add(workerId, { type: 'folder', title: lastSegment(path), path });
        added(ctx);
        ctx.notify('Local folder linked to the Inbox', 'success');
      } catch (error) {
        ctx.notify(errorMessage(error, 'Unable to link folder'), 'info');
      }
      return;
    case 'note': {
      const item = noteItem(ctx.dialogs.prompt('Enter the note for this employee:') ?? '');
      if (!item) return;
      ctx.inbox.add(workerId, item);
      added(ctx);
      return;
    }
    case 'link': {
      const item = linkItem(ctx.dialogs.prompt('Enter a URL:') ?? '');
      if (!item) return;
      ctx.inbox.add(workerId, item);
      added(ctx);
      return;
    }
  }
}

export function removeFromInbox(ctx: PanelContext, itemId: string): void {
  ctx.inbox.remove(itemId);
  added(ctx);
}

export function inboxHandlers(ctx: PanelContext): InboxHandlers {
  return {
    add: (kind) => void addToInbox(ctx, kind),
    remove: (itemId) => removeFromInbox(ctx, itemId),
  };
}
