// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { CampaignStateReply, OperationStatus } from '@tellaro/protocol/campaigns';
import hosting from '../../hosting.json';
import { EventBus } from '../core/event-bus';
import { MemoryStore, Settings, SettingsKeys } from '../core/settings';
import type { WorkerStatus } from '../core/types';
import { CAMPAIGN_LOOK_MS, installDesktopNotifications } from './desktop-notifications';

function setVisibility(value: 'visible' | 'hidden') {
  Object.defineProperty(document, 'visibilityState', { value, configurable: true });
  document.dispatchEvent(new Event('visibilitychange'));
}

/** What the page hands the desktop: the web Notification API as the shell grants it. */
const shown: Array<{ title: string; body?: string }> = [];
class GrantedNotification {
  static permission = 'granted';
  static requestPermission = async () => 'granted';
  onclick: (() => void) | null = null;
  constructor(title: string, options: { body?: string }) {
    shown.push({ title, body: options.body });
  }
  close(): void {}
}

describe('campaign steps awaiting approval while the page is hidden', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    shown.length = 0;
    vi.stubGlobal('Notification', GrantedNotification);
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
    setVisibility('visible');
  });

  function setup(settings = new Settings(new MemoryStore())) {
    const states: Array<Pick<CampaignStateReply, 'operations'>> = [];
    const asked: Array<string | null> = [];
    const op = (id: string, status: OperationStatus) => ({ id, campaignId: 'c', workerId: 'lena', title: `Step ${id}`, type: 'x', status, stage: 0, updatedAt: '' });
    installDesktopNotifications({
      bus: new EventBus(),
      settings,
      workers: { getAll: () => [], getById: (id) => (id === 'lena' ? { record: { name: 'Lena' } } : undefined) },
      tasks: { getById: () => undefined },
      loops: { getAll: () => [] },
      approvalWorkerIds: () => [],
      showWorker: () => {},
      campaigns: {
        state: async (etag) => {
          asked.push(etag);
          const state = states.shift();
          return state ? { changed: true, state: state as CampaignStateReply, etag: `"v${asked.length}"` } : { changed: false };
        },
      },
    });
    return { states, asked, op };
  }

  it('asks only while hidden, and tells of a step that came to await approval meanwhile', async () => {
    const { states, asked, op } = setup();
    await vi.advanceTimersByTimeAsync(CAMPAIGN_LOOK_MS * 2);
    expect(asked).toEqual([]);

    states.push({ operations: [op('o-1', 'running')] }, { operations: [op('o-1', 'awaiting_approval')] });
    setVisibility('hidden');
    await vi.advanceTimersByTimeAsync(CAMPAIGN_LOOK_MS);
    await vi.advanceTimersByTimeAsync(5000);
    expect(shown).toEqual([{ title: "Lena's campaign work waits for your approval", body: 'Step o-1' }]);
    // Unchanged answers afterwards are asked with the last entity tag and tell nothing.
    await vi.advanceTimersByTimeAsync(CAMPAIGN_LOOK_MS);
    expect(asked).toEqual([null, '"v1"', '"v2"']);
    expect(shown).toHaveLength(1);

    setVisibility('visible');
    await vi.advanceTimersByTimeAsync(CAMPAIGN_LOOK_MS * 2);
    expect(asked).toHaveLength(3);
  });

  it('asks nothing while switched off', async () => {
    const settings = new Settings(new MemoryStore());
    settings.writeText(SettingsKeys.desktopNotifications, 'off');
    const { asked } = setup(settings);
    setVisibility('hidden');
    await vi.advanceTimersByTimeAsync(CAMPAIGN_LOOK_MS * 3);
    expect(asked).toEqual([]);
  });
});

describe("the tray's counts", () => {
  afterEach(() => {
    delete (window as unknown as Record<string, unknown>)[hosting.bridgeObject];
  });

  it('are sent to the shell when they change: an outside approval waits until its worker moves on', async () => {
    const sent: string[] = [];
    (window as unknown as Record<string, unknown>)[hosting.bridgeObject] = { invoke: async (command: string) => void sent.push(command) };
    const bus = new EventBus();
    const records = [{ id: 'sam', name: 'Sam', status: 'idle' as WorkerStatus }];
    installDesktopNotifications({
      bus,
      settings: new Settings(new MemoryStore()),
      workers: { getAll: () => records.map((record) => ({ record })), getById: () => undefined },
      tasks: { getById: () => undefined },
      loops: { getAll: () => [] },
      approvalWorkerIds: () => [],
      showWorker: () => {},
      campaigns: { state: async () => ({ changed: false }) },
    });
    const status = async (value: WorkerStatus) => {
      records[0].status = value;
      bus.emit('WORKER_STATUS_CHANGED', { worker: records[0] as never, status: value });
      await Promise.resolve();
    };
    await status('working');
    await status('waiting');
    bus.emit('OUTSIDE_APPROVAL_REQUESTED', { workerId: 'sam', subject: 'Push' });
    await Promise.resolve();
    await status('working');
    await status('working');
    expect(sent).toEqual(['tray_status 0 0', 'tray_status 1 0', 'tray_status 0 0', 'tray_status 0 1', 'tray_status 1 0']);
  });
});
