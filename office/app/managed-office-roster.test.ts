// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import type { ManagedOfficeState } from '@tellaro/protocol/office-commands';
import { LaneProfileTable } from '../core/lanes/lane-profile-table';
import { ManagedStateSync, type StateAnswer } from '../core/managed-office/managed-state-sync';
import { officeFixture } from '../test-support/office-fixture';
import { officeRoster } from './managed-office-sync';

type Answer = StateAnswer & { etag?: string };
const reply = (state: unknown): Answer => ({ ok: true, json: async () => state });
const state = (over: Partial<ManagedOfficeState>): ManagedOfficeState => ({
  revision: 1, office: {}, workstations: [], workers: [], assignments: {}, tools: [], runtimes: [], ...over,
});

function setup() {
  localStorage.clear();
  const office = officeFixture();
  return { office, lanes: new LaneProfileTable({ settings: office.settings }), answers: [] as Array<Answer | Error> };
}

describe("the office's own workers are reported to the companion", () => {
  it('after the first answer, when a worker joins, and again once a companion that went away answers', async () => {
    const o = setup();
    const posted: unknown[] = [];
    const http = (async (_url: string, init: RequestInit) => {
      posted.push(JSON.parse(init.body as string));
      return new Response('{"ok":true}');
    }) as unknown as typeof fetch;
    const sync = new ManagedStateSync({
      load: async () => {
        const next = o.answers.shift();
        if (!next || next instanceof Error) throw next ?? new Error('no answer scripted');
        return next;
      },
      roster: officeRoster(o.office.workers, http),
      workers: o.office.workers,
      lanes: o.lanes,
      workstations: o.office.workstations,
      settings: o.office.settings,
      bus: o.office.bus,
      onWorkstationCreated: () => {},
      refresh: () => {},
    });
    o.answers.push(reply(state({ revision: 0 })));
    await sync.sync();
    await new Promise((resolve) => setTimeout(resolve, 0));
    // Only built-in workers so far: an empty roster, so a companion that had one forgets it.
    expect(posted).toEqual([{ workers: [] }]);

    o.office.workers.add({ id: 'dana', name: 'Dana', role: 'designer', status: 'idle', capabilities: [], color: '#123456', startPosition: { x: 0, y: 1, z: 0 } });
    o.office.workers.setAliases('dana', ['dd']);
    await new Promise((resolve) => setTimeout(resolve, 0));
    // Sent after the operation that added her, so what was set with her is in it.
    expect(posted.at(-1)).toEqual({ workers: [{ id: 'dana', name: 'Dana', role: 'designer', aliases: ['dd'] }] });

    o.answers.push(new Error('companion gone'), reply(state({ revision: 0 })));
    await sync.sync();
    expect(posted).toHaveLength(2);
    await sync.sync();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(posted.at(-1)).toEqual({ workers: [{ id: 'dana', name: 'Dana', role: 'designer', aliases: ['dd'] }] });
  });
});
