import { describe, expect, it } from 'vitest';
import { MemoryStore, Settings, SettingsKeys } from '../settings';
import { aliasOwner, loadCommandAliases, parseAliasField, takenCommandAlias } from './command-aliases';
import { OFFICE_COMMANDS } from './command-catalogs';
import { isModifierOnly, keyCombination, type KeyPress } from './key-combination';
import { commandForKeys, defaultBindings, loadStudioShortcuts } from './studio-shortcuts';

const press = (key: string, mods: Partial<Omit<KeyPress, 'key'>> = {}): KeyPress => ({
  key,
  ctrlKey: false,
  metaKey: false,
  altKey: false,
  shiftKey: false,
  ...mods,
});

describe('key combination text', () => {
  it.each([
    [press('z', { ctrlKey: true }), 'Ctrl+Z'],
    [press('d', { shiftKey: true, altKey: true }), 'Alt+Shift+D'],
    [press('D', { shiftKey: true, altKey: true, ctrlKey: true }), 'Ctrl+Alt+Shift+D'],
    [press('f', { metaKey: true }), 'Ctrl+F'],
    [press(' '), 'Space'],
    [press(' ', { shiftKey: true }), 'Shift+Space'],
    [press('q'), 'Q'],
    [press('Delete'), 'Delete'],
    [press('ArrowUp', { ctrlKey: true }), 'Ctrl+ArrowUp'],
    [press('escape'), 'Escape'],
    [press('7'), '7'],
  ])('%o is %s', (event, text) => {
    expect(keyCombination(event)).toBe(text);
  });

  it('counts only Control, Shift, Alt and Meta, under any of their key names, as modifiers on their own', () => {
    const modifiers = ['Control', 'Shift', 'Alt', 'Meta', 'AltGraph', 'Super', 'Hyper', 'OS'];
    expect(modifiers.filter((key) => !isModifierOnly({ key }))).toEqual([]);
    expect(['CapsLock', 'a', 'Tab', 'Dead', 'S'].map((key) => isModifierOnly({ key }))).toEqual([false, false, false, false, false]);
  });
});

describe('studio shortcut bindings', () => {
  const settingsWith = (stored?: string) => {
    const settings = new Settings(new MemoryStore());
    if (stored !== undefined) settings.writeText(SettingsKeys.studioShortcuts, stored);
    return settings;
  };

  it('lays stored entries over the defaults; unreadable values give the defaults', () => {
    expect(loadStudioShortcuts(settingsWith())).toEqual({
      move: 'W',
      rotate: 'E',
      scale: 'R',
      focus: 'Ctrl+F',
      undo: 'Ctrl+Z',
      redo: 'Ctrl+X',
      delete: 'Delete',
    });
    expect(loadStudioShortcuts(settingsWith('{"move":"Q","undo":"Alt+U"}'))).toEqual({ ...defaultBindings(), move: 'Q', undo: 'Alt+U' });
    for (const unreadable of ['not json', '[1,2]', '"Q"', 'null', '{"move":7,"rotate":""}']) {
      expect(loadStudioShortcuts(settingsWith(unreadable)), unreadable).toEqual(defaultBindings());
    }
  });

  it('finds the command bound to a combination, and none for an unbound one', () => {
    const bindings = { ...defaultBindings(), move: 'Q' };
    expect(commandForKeys(bindings, 'Q')).toBe('move');
    expect(commandForKeys(bindings, 'W')).toBeUndefined();
    expect(commandForKeys(bindings, 'Ctrl+X')).toBe('redo');
    expect(commandForKeys(bindings, 'Ctrl+Y')).toBeUndefined();
  });
});

describe('alias fields', () => {
  it.each([
    ['/Plan, @plan', ['plan']],
    ['  Scout , analyst,scout', ['scout', 'analyst']],
    ['@@//deep, /@mixed', ['deep', 'mixed']],
    ['web search!, ümlaut, a_b', ['websearch', 'mlaut', 'ab']],
    ['x-ray, , ,  ', ['x-ray']],
    ['inner/slash, mid@at', ['innerslash', 'midat']],
    ['', []],
  ])('%j → %j', (text, aliases) => {
    expect(parseAliasField(text)).toEqual(aliases);
  });

  it('keeps the first twelve of thirteen distinct names', () => {
    const names = Array.from({ length: 13 }, (_, i) => `name${i + 1}`);
    expect(parseAliasField(names.join(', '))).toEqual(names.slice(0, 12));
  });

  it('reads saved "/office" aliases tolerantly', () => {
    const settings = new Settings(new MemoryStore());
    expect(loadCommandAliases(settings)).toEqual({});
    settings.writeText(SettingsKeys.commandAliases, '{broken');
    expect(loadCommandAliases(settings)).toEqual({});
    settings.writeText(SettingsKeys.commandAliases, '{"status":["st",3],"undo":"u"}');
    expect(loadCommandAliases(settings)).toEqual({ status: ['st'] });
  });

  it('refuses an "/office" alias another command holds, naming the first such alias', () => {
    const saved = { status: ['st', 'state'], workers: ['team'] };
    expect(takenCommandAlias(saved, 'undo', ['back', 'state', 'team'])).toBe('state');
    expect(takenCommandAlias(saved, 'status', ['st', 'state'])).toBeUndefined(); // its own aliases again
    expect(takenCommandAlias(saved, 'undo', ['back'])).toBeUndefined();
  });

  it('finds the other worker answering to an alias by id or by alias', () => {
    const holders = [
      { id: 'maya', name: 'Maya', aliases: ['analyst'] },
      { id: 'jordan', name: 'Justin', aliases: ['justin', 'plan'] },
    ];
    expect(aliasOwner(holders, 'maya', ['jordan'])?.name).toBe('Justin');
    expect(aliasOwner(holders, 'maya', ['scout', 'plan'])?.name).toBe('Justin');
    expect(aliasOwner(holders, 'jordan', ['analyst'])?.name).toBe('Maya');
    expect(aliasOwner(holders, 'maya', ['maya', 'analyst'])).toBeUndefined();
  });
});

describe('command catalogs', () => {
  it('name project folders the way this platform writes them', () => {
    const texts = OFFICE_COMMANDS.map((c) => c.command).join('\n');
    expect(texts).not.toMatch(/C:\\/);
    expect(OFFICE_COMMANDS.find((c) => c.id === 'plan-lanes')!.command).toBe(
      '/office configure research, development, and verification lanes for ~/Projects/my-app',
    );
  });
});
