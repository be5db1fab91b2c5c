import { describe, expect, it } from 'vitest';
import { LazyPart } from './lazy-part';

function part(answers: (() => Promise<string>)[]) {
  const failures: unknown[] = [];
  let loads = 0;
  const lazy = new LazyPart<string>({
    load: () => answers[loads++](),
    failed: (error) => failures.push(error),
  });
  return { lazy, failures, loads: () => loads };
}

describe('LazyPart', () => {
  it('loads once for every use, early uses waiting for the load, later ones served at once', async () => {
    const p = part([async () => 'dialog']);
    const used: string[] = [];
    expect(p.lazy.current).toBeUndefined();
    p.lazy.use((d) => used.push(`first ${d}`));
    p.lazy.use((d) => used.push(`second ${d}`));
    expect(used).toEqual([]);
    expect(await p.lazy.get()).toBe('dialog');
    expect(used).toEqual(['first dialog', 'second dialog']);
    p.lazy.use((d) => used.push(`third ${d}`));
    expect(used).toEqual(['first dialog', 'second dialog', 'third dialog']); // synchronously
    expect([p.loads(), p.lazy.current]).toEqual([1, 'dialog']);
  });

  it('reports a failed load instead of using the part, and the next use loads again', async () => {
    const lost = new Error('chunk missing');
    const p = part([() => Promise.reject(lost), async () => 'dialog']);
    const used: string[] = [];
    p.lazy.use((d) => used.push(d));
    await expect(p.lazy.get()).rejects.toBe(lost);
    expect([used, p.failures, p.lazy.current]).toEqual([[], [lost], undefined]);

    p.lazy.use((d) => used.push(d));
    await p.lazy.get();
    expect([used, p.failures.length, p.loads()]).toEqual([['dialog'], 1, 2]);
  });
});
