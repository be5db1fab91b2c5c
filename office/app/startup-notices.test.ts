import { describe, expect, it } from 'vitest';
import { EventBus } from '../core/event-bus';
import { ROUTES } from '@tellaro/protocol/paths';
import { showStartupNotices } from './startup-notices';

function heardToasts(bus: EventBus): string[] {
  const heard: string[] = [];
  bus.on('NOTIFY', ({ message, tone }) => heard.push(`${tone}: ${message}`));
  return heard;
}

const json = (body: unknown, status = 200) =>
  new Response(JSON.stringify(body), { status, headers: { 'content-type': 'application/json' } });

describe('start-up notices', () => {
  it('shows each notice once as an info toast, once the companion answers', async () => {
    const bus = new EventBus();
    const heard = heardToasts(bus);
    const asked: string[] = [];
    let calls = 0;
    await showStartupNotices({
      bus,
      retryMs: 1,
      fetch: async (input) => {
        asked.push(String(input));
        // Still starting at first.
        if (++calls < 3) throw new TypeError('Failed to fetch');
        return json({ notices: [{ message: 'config.toml was left unchanged.' }, { message: 'Records are not kept.' }] });
      },
    });
    expect(asked).toEqual([ROUTES.notices, ROUTES.notices, ROUTES.notices]);
    expect(heard).toEqual(['info: config.toml was left unchanged.', 'info: Records are not kept.']);
  });

  it.each([
    ['a refusal', json({ error: 'No.' }, 401)],
    ['no notices', json({ notices: [] })],
    ['a reply of another shape', json({ notices: 'config.toml' })],
    ['notices without text', json({ notices: [{ message: '' }, { text: 'x' }, null] })],
  ])('shows nothing for %s', async (_name, response) => {
    const bus = new EventBus();
    const heard = heardToasts(bus);
    await showStartupNotices({ bus, fetch: async () => response });
    expect(heard).toEqual([]);
  });

  it('gives up quietly when the companion never answers', async () => {
    const bus = new EventBus();
    const heard = heardToasts(bus);
    let calls = 0;
    await showStartupNotices({
      bus,
      retryMs: 1,
      attempts: 4,
      fetch: async () => {
        calls++;
        throw new TypeError('Failed to fetch');
      },
    });
    expect(calls).toBe(4);
    expect(heard).toEqual([]);
  });
});
