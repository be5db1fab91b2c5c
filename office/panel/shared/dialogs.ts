/** The page's blocking text dialogs, behind one seam so tests can answer them. */
export interface Dialogs {
  prompt(message: string, defaultValue?: string): string | null;
  confirm(message: string): boolean;
}

export function windowDialogs(win: Window): Dialogs {
  return {
    prompt: (message, defaultValue) => win.prompt(message, defaultValue),
    confirm: (message) => win.confirm(message),
  };
}
