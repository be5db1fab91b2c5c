// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { SettingsKeys } from '../../core/settings';
import { LimitedStore } from '../../test-support/limited-store';
import { panelFixture } from '../../test-support/panel-fixture';
import { STORAGE_FAILED, STORAGE_FULL } from './storage-notice';

describe('a settings write the page’s storage refuses', () => {
  it.each<[string, LimitedStore, string]>([
    ['full', new LimitedStore({ maxChars: 2_000 }), STORAGE_FULL],
    ['disabled', new LimitedStore({ maxChars: 1e9, refuseAll: true }), STORAGE_FAILED],
  ])('is told once in a toast when the store is %s, however many writes fail', (_label, store, text) => {
    const f = panelFixture({ store });
    f.select('alex');
    // Nothing was refused yet where the store only fills up.
    expect(f.toasts().filter((t) => t === text)).toHaveLength(store.refused > 0 ? 1 : 0);
    // Fills what room is left, then every toggle's write is refused.
    f.settings.writeText(SettingsKeys.mission, 'm'.repeat(Math.max(0, 2_000 - store.used() - SettingsKeys.mission.length)));
    for (let i = 0; i < 3; i++) f.click('#worker-panel-toggle');
    expect(store.refused).toBeGreaterThan(1);
    expect(f.toasts().filter((t) => t === text)).toHaveLength(1);
    expect(f.toasts()).toHaveLength(new Set(f.toasts()).size);
  });
});
