import type { Static } from 'typebox';
import { Type } from './type.js';

/** POST /local-api/pick-file: the chosen file, or {} when the user cancelled. */
export const PickedFile = Type.Object({ name: Type.String(), path: Type.String(), size: Type.Optional(Type.Number()) });
export type PickedFile = Static<typeof PickedFile>;
export const PickFileReply = Type.Object({ file: Type.Optional(PickedFile) });
export type PickFileReply = Static<typeof PickFileReply>;

/** POST /local-api/pick-workspace: the chosen folder, or {} when the user cancelled. */
export const PickWorkspaceReply = Type.Object({ workspacePath: Type.Optional(Type.String()) });
export type PickWorkspaceReply = Static<typeof PickWorkspaceReply>;

/** POST /local-api/open-workspace: show a folder in the file manager. */
export const OpenWorkspaceBody = Type.Object({ workspacePath: Type.String({ minLength: 1, maxLength: 4096 }) });
export type OpenWorkspaceBody = Static<typeof OpenWorkspaceBody>;
