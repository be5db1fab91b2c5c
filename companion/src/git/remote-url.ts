import { HttpError } from '../http/errors.js';

const ACCEPTED = [/^https:\/\/[^\s/@]+(@[^\s/@]+)?\/\S+$/i, /^ssh:\/\/\S+$/i, /^git@[A-Za-z0-9.-]+:[^\s-][^\s]*$/];

/** A remote the companion may set: https://, ssh:// or git@host:path, nothing else (no local paths, no options). */
export function checkedRemoteUrl(given: string): string {
  const url = given.trim();
  if (!ACCEPTED.some((pattern) => pattern.test(url))) {
    throw new HttpError(
      400,
      `The remote URL ${JSON.stringify(url)} is not one Tellaro connects to: use an https://, ssh:// or git@ address, for example https://github.com/you/project.git.`,
    );
  }
  return url;
}

/** The remote as it may be shown: credentials written into an https URL are left out. */
export function shownRemoteUrl(url: string): string {
  return url.replace(/^(https?:\/\/)[^/@\s]*@/i, '$1');
}
