import { HttpError } from '../http/errors.js';

/** A host name or address as Git hands it to ssh or curl: never empty, never an option, nothing to decode. */
const HOST = /^(?:[A-Za-z0-9_](?:[A-Za-z0-9_.-]*)|\[[0-9A-Fa-f:.]+\])$/;
/** A user name that ssh reads as a name, not as an option. */
const SSH_USER = /^[A-Za-z0-9_.~+][A-Za-z0-9_.~+-]*$/;
/** https credentials go to curl as data, so only their shape is checked (percent-encoding allowed). */
const HTTPS_USER_INFO = /^[^:@/]+(?::[^@/]*)?$/;

/**
 * Splits `user:password@host:port` of a URL. ssh is given "user@host" as one
 * argument, so a user or host beginning with "-" would be read as an option
 * (-oProxyCommand=… runs a command); both are refused, as is a port that is
 * not a number and a percent sign in the host, which a later step might
 * decode into a "-".
 */
function authorityIsSafe(authority: string, kind: 'https' | 'ssh'): boolean {
  const at = authority.lastIndexOf('@');
  const userInfo = at === -1 ? '' : authority.slice(0, at);
  const hostPort = at === -1 ? authority : authority.slice(at + 1);
  if (at !== -1 && !(kind === 'ssh' ? SSH_USER : HTTPS_USER_INFO).test(userInfo)) return false;
  const match = /^(\[[^\]]*\]|[^:]*)(?::(\d{1,5}))?$/.exec(hostPort);
  return Boolean(match && HOST.test(match[1]));
}

/** The remote forms Tellaro sets, each checked part by part. */
function isAcceptedRemote(url: string): boolean {
  if (/\s/.test(url)) return false;
  const scheme = /^(https|ssh):\/\/([^/]*)\/./i.exec(url);
  if (scheme) return authorityIsSafe(scheme[2], scheme[1].toLowerCase() === 'https' ? 'https' : 'ssh');
  // scp-like: git@host:path. Git reads this form only without a scheme and with no slash before the colon.
  const scp = /^git@([^:/]+):(.+)$/.exec(url);
  return Boolean(scp && HOST.test(scp[1]) && !/^[-/]/.test(scp[2]));
}

/** A remote the companion may set: https://, ssh:// or git@host:path, nothing else (no local paths, no options). */
export function checkedRemoteUrl(given: string): string {
  const url = given.trim();
  if (!isAcceptedRemote(url)) {
    throw new HttpError(
      400,
      `The remote URL ${JSON.stringify(url)} is not one Tellaro connects to: use an https://, ssh:// or git@ address whose host and user do not begin with "-", for example https://github.com/you/project.git.`,
    );
  }
  return url;
}

/** The remote as it may be shown: credentials written into an https URL are left out. */
export function shownRemoteUrl(url: string): string {
  return url.replace(/^(https?:\/\/)[^/@\s]*@/i, '$1');
}
