import { describe, expect, it } from 'vitest';
import { arrangeTags, type TagToPlace } from './tag-layout';

const tag = (anchorX: number, anchorY: number): TagToPlace => ({ anchorX, anchorY, width: 60, height: 20 });
const box = (t: TagToPlace, p: { x: number; y: number }) => ({ left: p.x - t.width / 2, right: p.x + t.width / 2, top: p.y - t.height, bottom: p.y });
const overlap = (a: ReturnType<typeof box>, b: ReturnType<typeof box>) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
const head = (t: TagToPlace) => ({ left: t.anchorX - 14, right: t.anchorX + 14, top: t.anchorY, bottom: t.anchorY + 26 });

describe('tags over figures standing behind each other', () => {
  it.each([
    ['apart: each stays over its own head', [tag(100, 300), tag(400, 300)]],
    ['one just behind the other: the front one keeps its place', [tag(200, 320), tag(205, 300)]],
    ['a crowd of five', [tag(200, 320), tag(210, 305), tag(190, 290), tag(220, 330), tag(200, 300)]],
    ['side by side at one height', [tag(200, 300), tag(230, 300), tag(260, 300)]],
  ])('%s: no tag covers another tag or another worker\'s head', (_label, tags) => {
    const placed = arrangeTags(tags);
    for (let i = 0; i < tags.length; i++) {
      for (let j = 0; j < tags.length; j++) {
        if (i === j) continue;
        expect(overlap(box(tags[i], placed[i]), box(tags[j], placed[j])), `tag ${i} over tag ${j}`).toBe(false);
        expect(overlap(box(tags[i], placed[i]), head(tags[j])), `tag ${i} over head ${j}`).toBe(false);
      }
    }
  });

  it('leaves tags where they belong when nothing is in the way', () => {
    const tags = [tag(100, 300), tag(400, 300), tag(250, 150)];
    expect(arrangeTags(tags)).toEqual([
      { x: 100, y: 300 },
      { x: 400, y: 300 },
      { x: 250, y: 150 },
    ]);
  });
});
