import { SettingsKeys, type Settings } from '../settings';

export const MAX_COMMAND_ALIASES = 12;

/** "/office" catalog id → the aliases saved for it. */
export type CommandAliases = Record<string, string[]>;

/**
 * Turns an Aliases field into alias names: split at commas, lower case,
 * without leading "@" and "/", only a-z, 0-9 and "-", no empties or repeats
 * (the first kept), at most twelve.
 */
export function parseAliasField(text: string): string[] {
  const result: string[] = [];
  for (const part of String(text).split(',')) {
    const alias = part
      .trim()
      .toLowerCase()
      .replace(/^[@/]+/, '')
      .replace(/[^a-z0-9-]/g, '');
    if (!alias || result.includes(alias)) continue;
    result.push(alias);
    if (result.length === MAX_COMMAND_ALIASES) break;
  }
  return result;
}

/** The saved "/office" aliases; an unreadable value is an empty map, and lists keep only their texts. */
export function loadCommandAliases(settings: Settings): CommandAliases {
  const stored = settings.readJson<unknown>(SettingsKeys.commandAliases, {});
  if (!stored || typeof stored !== 'object' || Array.isArray(stored)) return {};
  const aliases: CommandAliases = {};
  for (const [id, list] of Object.entries(stored as Record<string, unknown>)) {
    if (Array.isArray(list)) aliases[id] = list.filter((a): a is string => typeof a === 'string');
  }
  return aliases;
}

export function saveCommandAliases(settings: Settings, aliases: CommandAliases): void {
  settings.writeJson(SettingsKeys.commandAliases, aliases);
}

/** The first alias of the list that another "/office" command already holds. */
export function takenCommandAlias(aliases: CommandAliases, commandId: string, list: readonly string[]): string | undefined {
  return list.find((alias) =>
    Object.entries(aliases).some(([id, held]) => id !== commandId && held.includes(alias)),
  );
}

/** What an employee alias is checked against: every worker's id and saved aliases. */
export interface AliasHolder {
  id: string;
  name: string;
  aliases: readonly string[];
}

/** Another worker that already answers to one of the aliases, by id or alias. */
export function aliasOwner(holders: readonly AliasHolder[], workerId: string, list: readonly string[]): AliasHolder | undefined {
  return holders.find((h) => h.id !== workerId && list.some((alias) => alias === h.id || h.aliases.includes(alias)));
}
