// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { Value } from 'typebox/value';
import { ACTION_PARAMETERS, OfficeCommandPlan } from '@tellaro/protocol/office-commands';
import { deferred } from '../../test-support/office-fixture';
import { panelFixture } from '../../test-support/panel-fixture';
import { avatarPlacement, handleAvatarFile, sniffImageType } from './avatar';
import { parseAliasText } from './identity-editor';

beforeEach(() => localStorage.clear());

function withSender() {
  const plans: OfficeCommandPlan[] = [];
  let answer = deferred();
  const f = panelFixture({
    sendOfficeCommands: (plan) => {
      plans.push(plan);
      return answer.promise;
    },
  });
  return { f, plans, answer: () => answer, reset: () => (answer = deferred()) };
}

/** The editor loads at its first opening: wait for its dialog. */
async function openEditor(f: ReturnType<typeof panelFixture>, workerId: string) {
  f.select(workerId);
  f.flushFrames();
  f.click('[data-action="rename-worker"]');
  await vi.waitFor(() => expect(f.$('.identity-editor')).not.toBeNull());
  const field = (name: string) => f.$<HTMLInputElement>(`.identity-editor [name="${name}"]`)!;
  return { name: field('name'), aliases: field('aliases'), save: () => f.click('[data-identity-save]') };
}

describe('the identity editor', () => {
  it('opens prefilled and sends worker.update; names change only when the companion accepted it', async () => {
    const { f, plans, answer } = withSender();
    f.workers.setAliases('maya', ['scout']);
    const editor = await openEditor(f, 'maya');
    expect(f.$('[data-action="rename-worker"]')!.getAttribute('aria-label')).toBe('Rename Maya');
    expect(editor.name.value).toBe('Maya');
    expect(editor.aliases.value).toBe('@scout');
    expect(f.root.ownerDocument.activeElement).toBe(editor.name);
    expect(f.$('.identity-editor code')!.textContent).toBe('@maya');

    editor.name.value = '  Maya Prime  ';
    editor.aliases.value = '@Research, research, Scout!, , analyst';
    editor.save();

    expect(plans).toHaveLength(1);
    expect(Value.Check(OfficeCommandPlan, plans[0])).toBe(true);
    const [command] = plans[0].commands;
    expect(plans[0].source).toBe('identity-editor');
    expect(command.action).toBe('worker.update');
    expect(Value.Check(ACTION_PARAMETERS['worker.update'], command.parameters)).toBe(true);
    expect(command.parameters).toEqual({
      id: 'maya',
      name: 'Maya Prime',
      role: 'researcher',
      purpose: f.lanes.get('maya')!.description || 'Office execution lane',
      color: f.workers.getDefinition('maya')!.color,
      aliases: ['research', 'scout', 'analyst'],
    });

    // Pending: one request at a time, nothing changed yet.
    const button = f.$<HTMLButtonElement>('[data-identity-save]')!;
    expect([button.disabled, button.textContent]).toEqual([true, 'Saving…']);
    editor.save();
    expect(plans).toHaveLength(1);
    expect(f.workers.getById('maya')!.record.name).toBe('Maya');

    answer().resolve();
    await answer().promise;
    await Promise.resolve();
    expect(f.$('.identity-editor')).toBeNull();
    expect(f.workers.getById('maya')!.record.name).toBe('Maya Prime');
    expect(f.workers.getAliases('maya')).toEqual(['research', 'scout', 'analyst']);
    expect(f.lanes.get('maya')!.name).toBe('Maya Prime');
    expect(f.toasts()).toContain('Identity saved. @maya plus @research, @scout, @analyst now route here.');
  });

  it("shows the companion's refusal and changes nothing", async () => {
    const { f, answer } = withSender();
    const editor = await openEditor(f, 'alex');
    editor.name.value = 'Alexander';
    editor.save();
    answer().reject(new Error('Action 1 ("worker.update") has a bad parameter "color": must match pattern.'));
    await answer().promise.catch(() => {});
    await Promise.resolve();
    const button = f.$<HTMLButtonElement>('[data-identity-save]')!;
    expect([button.disabled, button.textContent]).toEqual([false, 'Save identity']);
    expect(f.toasts()).toContain('Action 1 ("worker.update") has a bad parameter "color": must match pattern.');
    expect(f.workers.getById('alex')!.record.name).toBe('Alex');
  });

  it.each([
    ['an empty name', '   ', 'research', undefined],
    ["the worker's own id as an alias", 'Sam', 'writer, @SAM', '@sam is the stable ID and does not need to be an alias'],
  ])('refuses %s without sending', async (_name, name, aliases, toast) => {
    const { f, plans } = withSender();
    const editor = await openEditor(f, 'sam');
    editor.name.value = name;
    editor.aliases.value = aliases;
    editor.save();
    expect(plans).toEqual([]);
    expect(f.$('.identity-editor')).not.toBeNull();
    if (toast) expect(f.toasts()).toContain(toast);
  });

  it.each([
    ['Escape in a field', (f: ReturnType<typeof panelFixture>) => f.$('.identity-editor [name="aliases"]')!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))],
    ['the backdrop', (f: ReturnType<typeof panelFixture>) => f.click('.identity-editor .dialog-backdrop')],
    ['Cancel', (f: ReturnType<typeof panelFixture>) => f.click('[data-identity-cancel]')],
  ])('closes on %s', async (_name, close) => {
    const { f, plans } = withSender();
    await openEditor(f, 'lena');
    close(f);
    expect(f.$('.identity-editor')).toBeNull();
    expect(plans).toEqual([]);
  });

  it('keeps markup in a name as text', async () => {
    const { f } = withSender();
    f.workers.setDisplayName('lena', '<img src=x onerror=alert(1)>');
    const editor = await openEditor(f, 'lena');
    expect(f.$('.wp-identity h2')!.textContent).toBe('<img src=x onerror=alert(1)>');
    expect(f.$('.wp-identity h2 img')).toBeNull();
    expect(editor.name.value).toBe('<img src=x onerror=alert(1)>');
  });

  it('turns alias text into handles, first occurrence kept', () => {
    expect(parseAliasText('@Research, research, Scout!')).toEqual(['research', 'scout']);
    expect(parseAliasText(' , @, @@x, a b ')).toEqual(['x', 'ab']);
  });
});

describe('an avatar image', () => {
  const png = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
  const jpeg = [0xff, 0xd8, 0xff, 0xe0];
  const webp = [...'RIFF'].map((c) => c.charCodeAt(0)).concat([0, 0, 0, 0], [...'WEBP'].map((c) => c.charCodeAt(0)));
  const file = (head: number[], size = 64, type = 'image/png') => {
    const bytes = new Uint8Array(size);
    bytes.set(head.slice(0, size));
    return new File([bytes], 'face.png', { type });
  };

  function chooser(prepare: (file: Blob) => Promise<string> = async () => 'data:image/webp;base64,AAAA') {
    const toasts: string[] = [];
    const stored: string[] = [];
    const deps = { setAvatar: (_id: string, url: string) => stored.push(url), notify: (m: string) => toasts.push(m), render: () => {}, prepare };
    return { toasts, stored, choose: (f: Blob | undefined, ...who: [string?]) => handleAvatarFile(deps, who.length ? who[0] : 'maya', f) };
  }

  it.each([
    ['a PNG', file(png), 'Face overlay updated'],
    ['a JPEG', file(jpeg, 64, 'image/jpeg'), 'Choose a transparent PNG or WebP image'],
    ['a WebP', file(webp, 64, 'image/webp'), 'Face overlay updated'],
    ['text named .png and declared as PNG', file([...'hello'].map((c) => c.charCodeAt(0))), 'Choose a transparent PNG or WebP image'],
    ['a GIF', file([...'GIF89a'].map((c) => c.charCodeAt(0)), 64, 'image/gif'), 'Choose a transparent PNG or WebP image'],
    ['a PNG of exactly 10 MB', file(png, 10 * 1024 * 1024), 'Face overlay updated'],
    ['a PNG one byte over 10 MB', file(png, 10 * 1024 * 1024 + 1), 'Avatar image must be smaller than 10 MB'],
  ])('%s', async (_name, chosen, toast) => {
    const c = chooser();
    await c.choose(chosen);
    expect(c.toasts).toEqual([toast]);
    expect(c.stored).toHaveLength(toast === 'Face overlay updated' ? 1 : 0);
  });

  it('that cannot be decoded leaves the face as it was', async () => {
    const c = chooser(async () => {
      throw new Error('decode failed');
    });
    await c.choose(file(png));
    expect(c.toasts).toEqual(['This image could not be used as an avatar']);
    expect(c.stored).toEqual([]);
  });

  it('is ignored without a file or a worker', async () => {
    const c = chooser();
    await c.choose(undefined);
    await c.choose(file(png), undefined);
    expect([c.toasts, c.stored]).toEqual([[], []]);
  });

  it('is fitted whole into the square, centred', () => {
    expect(avatarPlacement(1024, 256)).toEqual({ x: 0, y: 192, width: 512, height: 128 });
    expect(avatarPlacement(100, 400)).toEqual({ x: 192, y: 0, width: 128, height: 512 });
    expect(sniffImageType(new Uint8Array(3))).toBeUndefined();
  });

  it('is chosen from the avatar button of the identity header', () => {
    const { f } = withSender();
    f.select('vera');
    f.flushFrames();
    const button = f.$('[data-action="change-avatar"]')!;
    expect(button.getAttribute('aria-label')).toBe('Change Vera avatar');
    const input = f.$<HTMLInputElement>('[data-avatar-file]')!;
    let opened = 0;
    input.click = () => opened++;
    button.click();
    expect(opened).toBe(1);
    expect(input.accept).toBe('image/png,image/webp');
  });
});
