import { describe, expect, it } from 'vitest';
import { arrangeLabels, arrangeTags, headUnder, shifted, type Box, type LabelToPlace, type TagToPlace } from './tag-layout';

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

describe('labels arranged among heads, name cards and desk labels', () => {
  type Fixture = { labels: LabelToPlace[]; taken?: Box[] };
  const rect = (left: number, top: number, width: number, height: number): Box => ({ left, top, right: left + width, bottom: top + height });
  /** A 100 × 44 name card floating 6 px over the head at (x, y), rising before it steps aside, as the office's do. */
  const card = (x: number, y: number): LabelToPlace => ({ box: rect(x - 50, y - 50, 100, 44), head: headUnder(x, y), straightFirst: true });
  /** An 80 × 18 desk label hanging from its top-left corner at (x, y). */
  const desk = (x: number, y: number): LabelToPlace => ({ box: rect(x, y, 80, 18), givesWayDown: true });
  const crosses = (a: Box, b: Box) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

  // Names cards first, then the desk labels around what the cards took, as the office view does.
  const cardsThenDesks = (cards: LabelToPlace[], desks: LabelToPlace[]): Fixture[] => {
    const cardShifts = arrangeLabels(cards);
    const taken = [...cards.map((c, i) => shifted(c.box, cardShifts[i])), ...cards.map((c) => c.head!)];
    return [{ labels: cards }, { labels: desks, taken }];
  };

  it.each<[string, Fixture[]]>([
    ['cards of figures one behind the other', [{ labels: [card(420, 370), card(412, 352)] }]],
    ['a row of cards wider than the gaps between the figures', [{ labels: [card(300, 370), card(380, 370), card(460, 370), card(540, 370)] }]],
    ['a card behind reaching down over the head in front', [{ labels: [card(400, 400), card(400, 330)] }]],
    ['desk labels side by side at one height', [{ labels: [desk(300, 380), desk(340, 380), desk(360, 380)] }]],
    ['a desk label over a head, and one over a card', cardsThenDesks([card(424, 371), card(308, 371)], [desk(427, 381), desk(280, 330)])],
    ['desk labels among a crowd of cards', cardsThenDesks([card(424, 371), card(415, 353), card(540, 371)], [desk(341, 381), desk(427, 381), desk(540, 381)])],
  ])('%s: nothing covers another label, a head or what was placed before', (_label, passes) => {
    for (const { labels, taken = [] } of passes) {
      const boxes = arrangeLabels(labels, taken).map((s, i) => shifted(labels[i].box, s));
      boxes.forEach((box, i) => {
        taken.forEach((t, k) => expect(crosses(box, t), `label ${i} over earlier box ${k}`).toBe(false));
        labels.forEach((other, j) => {
          if (i === j) return;
          expect(crosses(box, boxes[j]), `label ${i} over label ${j}`).toBe(false);
          if (other.head) expect(crosses(box, other.head), `label ${i} over head ${j}`).toBe(false);
        });
      });
    }
  });

  it('keeps labels where they hang when clear, and steps a desk label down, a card up', () => {
    expect(arrangeLabels([card(100, 300), desk(400, 300)], [rect(0, 0, 50, 50)])).toEqual([{ dx: 0, dy: 0 }, { dx: 0, dy: 0 }]);
    // Straight over the label: the desk label's way out is below it, the card's above.
    const roof = rect(370, 250, 140, 60);
    const [deskShift] = arrangeLabels([desk(400, 300)], [roof, rect(300, 295, 80, 40), rect(500, 295, 80, 40)]);
    expect(deskShift.dy).toBeGreaterThan(0);
    const [cardShift] = arrangeLabels([card(400, 300)], [rect(330, 280, 140, 60)]);
    expect(cardShift.dy).toBeLessThan(0);
  });

  it('lifts a card over its own figure rather than onto its neighbour in the row, which would push the row along', () => {
    // Miles stands just behind Alex, in a row of cards that nearly touch: Alex's card would cover his head.
    const row = [card(308, 371), card(424, 371), card(540, 371), card(656, 371), card(415, 353)];
    const shifts = arrangeLabels(row);
    expect(shifts.map((s) => s.dx)).toEqual([0, 0, 0, 0, 0]);
    expect(shifts[1].dy).toBeLessThan(0);
    expect(shifts[4].dy).toBeLessThan(shifts[1].dy); // Miles's card over Alex's
  });

  it('leaves hidden labels and their heads out', () => {
    const behind = { ...card(400, 360), hidden: true };
    expect(arrangeLabels([card(400, 370), behind])).toEqual([{ dx: 0, dy: 0 }, { dx: 0, dy: 0 }]);
  });
});
