/**
 * The words of this platform for things every text otherwise names the
 * Windows way. Only these words change; the sentences around them stay as
 * written. Each entry notes the Windows wording it stands for, so a text
 * carried over from there finds its word here.
 */
export const PLATFORM_WORDS = {
  /** An example project folder (for `C:\Users\you\Documents\Projects\my-app`, `C:\Projects\my-app`). */
  exampleProjectFolder: '~/Projects/my-app',
  /** Another example project folder (for `C:\Projects\my-project`). */
  exampleOtherProjectFolder: '~/Projects/my-project',
  /** Where a window that opened behind others can be found (for "the Windows taskbar"). */
  taskbar: 'your taskbar',
  /** The desktop's file manager (for "Explorer"). */
  fileManager: 'Files',
} as const;

export type PlatformWord = keyof typeof PLATFORM_WORDS;
