// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from 'vitest';
import { Settings, SettingsKeys } from '../../core/settings';
import { INBOX_LIMIT, InboxStore, formatFileSize, inboxSubtitle, linkItem, noteItem } from './inbox-store';

const settings = new Settings(localStorage);

beforeEach(() => localStorage.clear());

describe('file sizes', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [1048575, '1024.0 KB'],
    [1048576, '1.0 MB'],
    [5.25 * 1024 ** 3, '5.3 GB'],
  ])('%d bytes show %s', (bytes, text) => {
    expect(formatFileSize(bytes)).toBe(text);
  });
});

describe('notes and links', () => {
  it('titles a long note with its first 72 characters and keeps the whole text', () => {
    const text = 'n'.repeat(100);
    expect(noteItem(`  ${text}  `)).toEqual({ type: 'note', title: 'n'.repeat(72), content: text });
  });

  it.each([
    ['https://example.com/docs/guide', 'guide'],
    ['https://example.com/docs/', 'docs'],
    ['example', 'example'],
    ['C:\\work\\notes.txt', 'notes.txt'],
  ])('a link to %s is titled %s', (url, title) => {
    expect(linkItem(url)).toEqual({ type: 'link', title, path: url });
  });

  it('adds nothing for a blank answer', () => {
    expect(noteItem('   ')).toBeUndefined();
    expect(linkItem('')).toBeUndefined();
  });
});

describe('inbox store', () => {
  it('fills id, time and worker and keeps each worker\'s items in stored order', () => {
    let now = 1000;
    const store = new InboxStore({ settings, now: () => now++ });
    const a = store.add('maya', { type: 'note', title: 'A' });
    store.add('alex', { type: 'note', title: 'B' });
    const c = store.add('maya', { type: 'note', title: 'C' });
    expect(a).toMatchObject({ workerId: 'maya', createdAt: 1000, title: 'A' });
    expect(a.id).toMatch(/^[0-9a-f-]{36}$/);
    expect(store.inboxFor('maya').map((i) => i.id)).toEqual([a.id, c.id]);
    store.remove(a.id);
    expect(new InboxStore({ settings }).inboxFor('maya').map((i) => i.title)).toEqual(['C']);
  });

  it('stores only the newest 300 items, so the oldest is gone after a reload', () => {
    const store = new InboxStore({ settings });
    for (let i = 0; i <= INBOX_LIMIT; i++) store.add('maya', { type: 'note', title: `item ${i}` });
    const stored = JSON.parse(localStorage.getItem(SettingsKeys.inboxItems)!);
    expect(stored).toHaveLength(300);
    const reloaded = new InboxStore({ settings }).inboxFor('maya');
    expect(reloaded).toHaveLength(300);
    expect(reloaded[0].title).toBe('item 1');
    expect(reloaded[299].title).toBe('item 300');
  });

  it('starts empty from unreadable stored text', () => {
    localStorage.setItem(SettingsKeys.inboxItems, '{not json');
    expect(new InboxStore({ settings }).size).toBe(0);
    localStorage.setItem(SettingsKeys.inboxItems, '{"a":1}');
    expect(new InboxStore({ settings }).size).toBe(0);
  });

  it.each([
    [{ sourceWorkerId: 'maya', path: '/w' }, 'From @maya'],
    [{ path: '/home/me/brief.pdf' }, '/home/me/brief.pdf'],
    [{}, 'note'],
  ])('subtitles an item %j as %s', (extra, subtitle) => {
    expect(inboxSubtitle({ id: '1', createdAt: 0, workerId: 'alex', type: 'note', title: 't', ...extra })).toBe(subtitle);
  });
});
