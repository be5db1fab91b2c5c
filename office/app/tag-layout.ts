/** A rectangle on the page, in pixels. */
export interface Box {
  left: number;
  right: number;
  top: number;
  bottom: number;
}

/** Anything that names something in the office view: a figure's tag or name card, a desk's label. */
export interface LabelToPlace {
  /** Where it hangs with nothing in the way. */
  box: Box;
  /** The head of the worker it names, which no other label may cover; desk labels name no one. */
  head?: Box;
  /** Gets clear downwards, onto what it names (a desk), rather than up and away from a figure. */
  givesWayDown?: boolean;
  /**
   * Tries every height straight over its spot before any step aside: a label
   * as wide as the gap between figures (a name card) would otherwise land on
   * its neighbour's spot and push that one along the row.
   */
  straightFirst?: boolean;
  /** Behind the camera or not shown: not placed, and covers nothing. */
  hidden?: boolean;
}

/** How far a label moves from where it hangs, in pixels (screen y grows downwards). */
export interface Shift {
  dx: number;
  dy: number;
}

/** A tag to place: where its figure's head is on the page, and the tag's size there. */
export interface TagToPlace {
  /** The point the tag hangs above (its figure's head), in page pixels. */
  anchorX: number;
  anchorY: number;
  width: number;
  height: number;
  /** Behind the camera: not placed, and covers nothing. */
  hidden?: boolean;
}

export interface PlacedTag {
  /** The tag's centre across, and its bottom edge. */
  x: number;
  y: number;
}

/** The part of a figure's head, around its anchor, that no other worker's label may cover. */
const HEAD_HALF_WIDTH = 14;
const HEAD_HEIGHT = 26;
const GAP = 3;
const STEPS = [...Array(12).keys()];
const SIDES = [0, -1, 1, -2, 2];
/** The moves a label tries, as [side, step]: each height's sides in turn, or each side's heights. */
const ASIDE_FIRST = STEPS.flatMap((step) => SIDES.map((side) => [side, step] as const));
const STRAIGHT_FIRST = SIDES.flatMap((side) => STEPS.map((step) => [side, step] as const));

const intersects = (a: Box, b: Box) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

/** The box moved by a shift. */
export function shifted(box: Box, { dx, dy }: Shift): Box {
  return { left: box.left + dx, right: box.right + dx, top: box.top + dy, bottom: box.bottom + dy };
}

/** The head of a figure whose label hangs from the point (x, y) just over it. */
export function headUnder(x: number, y: number): Box {
  return { left: x - HEAD_HALF_WIDTH, right: x + HEAD_HALF_WIDTH, top: y, bottom: y + HEAD_HEIGHT };
}

/** The box of a label `width` × `height` whose bottom edge is centred on (x, y). */
export function boxAbove(x: number, y: number, width: number, height: number): Box {
  return { left: x - width / 2, right: x + width / 2, top: y - height, bottom: y };
}

/**
 * Places labels so that none covers another label, another worker's head or
 * anything in `taken` (what was placed before them): each label first tries
 * its own spot, then steps away (up, or down for those that give way down)
 * and to either side until it is clear. Labels nearer the bottom of the page
 * (nearer the camera) are placed first, so the nearest keep their spot; one
 * with no clear spot within reach stays where it hangs.
 */
export function arrangeLabels(labels: readonly LabelToPlace[], taken: readonly Box[] = []): Shift[] {
  const shifts: Shift[] = labels.map(() => ({ dx: 0, dy: 0 }));
  const placed: Box[] = [...taken];
  const order = labels
    .map((_, i) => i)
    .filter((i) => !labels[i].hidden)
    .sort((a, b) => depthKey(labels[b]) - depthKey(labels[a]));
  const heads = order.flatMap((i) => (labels[i].head ? [{ owner: i, box: labels[i].head }] : []));
  for (const i of order) {
    const { box, givesWayDown, straightFirst } = labels[i];
    const width = box.right - box.left;
    const height = box.bottom - box.top;
    // Not laid out (no size yet): it hangs where it belongs and is arranged once it has one.
    if (width === 0 && height === 0) continue;
    const clear = (candidate: Box) =>
      placed.every((other) => !intersects(candidate, other)) && heads.every((h) => h.owner === i || !intersects(candidate, h.box));
    const away = (height + GAP) * 0.5 * (givesWayDown ? 1 : -1);
    let chosen = box;
    for (const [side, step] of straightFirst ? STRAIGHT_FIRST : ASIDE_FIRST) {
      const candidate = shifted(box, { dx: side * (width / 2 + GAP), dy: step * away });
      if (clear(candidate)) {
        chosen = candidate;
        break;
      }
    }
    placed.push(chosen);
    shifts[i] = { dx: chosen.left - box.left, dy: chosen.top - box.top };
  }
  return shifts;
}

/** Lower on the page is nearer the camera: a worker's head, or a label's own bottom edge. */
const depthKey = (label: LabelToPlace) => label.head?.top ?? label.box.bottom;

/** Figure tags: each hangs centred over its head, and the head under it is the worker's. */
export function arrangeTags(tags: readonly TagToPlace[]): PlacedTag[] {
  const shifts = arrangeLabels(
    tags.map((t) => ({ box: boxAbove(t.anchorX, t.anchorY, t.width, t.height), head: headUnder(t.anchorX, t.anchorY), hidden: t.hidden })),
  );
  return tags.map((t, i) => ({ x: t.anchorX + shifts[i].dx, y: t.anchorY + shifts[i].dy }));
}
