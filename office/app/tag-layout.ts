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

/** The part of a figure's head, around its anchor, that no other worker's tag may cover. */
const HEAD_HALF_WIDTH = 14;
const HEAD_HEIGHT = 26;
const GAP = 3;

interface Box {
  left: number;
  right: number;
  top: number;
  bottom: number;
}

const intersects = (a: Box, b: Box) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

/**
 * Places tags so that none covers another worker's tag or head: each tag
 * first tries its own spot just over its head, then steps up and to either
 * side until it is clear. Tags of figures nearer the bottom of the page
 * (nearer the camera) are placed first, so the nearest keep their spot.
 */
export function arrangeTags(tags: readonly TagToPlace[]): PlacedTag[] {
  const placed: PlacedTag[] = tags.map((t) => ({ x: t.anchorX, y: t.anchorY }));
  const heads: Box[] = tags.map((t) => ({
    left: t.anchorX - HEAD_HALF_WIDTH,
    right: t.anchorX + HEAD_HALF_WIDTH,
    top: t.anchorY,
    bottom: t.anchorY + HEAD_HEIGHT,
  }));
  const boxes: Array<Box | undefined> = [];
  const order = tags.map((_, i) => i).filter((i) => !tags[i].hidden).sort((a, b) => tags[b].anchorY - tags[a].anchorY);
  for (const i of order) {
    const t = tags[i];
    // Not laid out (no size yet): it hangs where it belongs and is arranged once it has one.
    if (t.width === 0 && t.height === 0) continue;
    const boxAt = (x: number, y: number): Box => ({ left: x - t.width / 2, right: x + t.width / 2, top: y - t.height, bottom: y });
    const clear = (box: Box) =>
      boxes.every((other) => !other || !intersects(box, other)) && order.every((j) => j === i || !intersects(box, heads[j]));
    let chosen = boxAt(t.anchorX, t.anchorY);
    search: for (let step = 0; step < 12; step++) {
      const dy = step * (t.height + GAP) * 0.5;
      for (const dx of [0, -1, 1, -2, 2]) {
        const box = boxAt(t.anchorX + dx * (t.width / 2 + GAP), t.anchorY - dy);
        if (clear(box)) {
          chosen = box;
          break search;
        }
      }
    }
    boxes[i] = chosen;
    placed[i] = { x: (chosen.left + chosen.right) / 2, y: chosen.bottom };
  }
  return placed;
}
