import { Vector3 } from '@babylonjs/core/Maths/math.vector';
import type { Scene } from '@babylonjs/core/scene';
import { NAME_CARD } from '../world/worker-figure';
import type { OverlayPoint, OverlayProjector } from './overlay-projection';
import { arrangeLabels, shifted, type Box, type LabelToPlace, type Shift } from './tag-layout';

interface Triple {
  x: number;
  y: number;
  z: number;
}

/** What placing a debug view name card needs of a figure: its root, and the card's plane under it. */
export interface CardedFigure {
  root: { position: Triple; scaling: Triple };
  labelPlane: { position: Triple & { set(x: number, y: number, z: number): unknown }; isEnabled(): boolean };
}

/** A figure as the tags see it: one made without a name card (a test's stand-in) has no plane. */
export interface MaybeCardedFigure {
  root: { position: Triple; scaling?: Triple };
  labelPlane?: CardedFigure['labelPlane'];
}

const hasCard = (figure: MaybeCardedFigure): figure is CardedFigure => Boolean(figure.labelPlane && figure.root.scaling);

/** Where a shown card rests on the page, and the page pixels one world unit spans at its depth. */
interface RestingCard {
  figure: CardedFigure;
  box: Box;
  pixelsPerUnit: number;
}

/** Room kept around a card, so that neighbouring cards never quite touch. */
const MARGIN = 2;

/**
 * Projects the debug view's name cards onto the page and moves them aside on
 * it. A card faces the camera, so its page box follows from its centre and
 * its size at that depth, and a move across or up the page is a move along
 * the camera's own right and up. Its plane hangs under the figure's root
 * without the root's turn, only its position and scale.
 */
export class NameCardPlacer {
  private readonly right = new Vector3();
  private readonly up = new Vector3();
  private readonly centre: OverlayPoint = { x: 0, y: 0, inFront: true };
  private readonly aside: OverlayPoint = { x: 0, y: 0, inFront: true };

  constructor(
    private readonly scene: Scene,
    private readonly projector: OverlayProjector,
  ) {}

  /** Takes the camera's axes for this frame, after the projector took the camera. */
  private update(): void {
    const m = this.scene.getViewMatrix().m;
    this.right.set(m[0], m[4], m[8]);
    this.up.set(m[1], m[5], m[9]);
  }

  /**
   * Moves the shown cards aside like the tags, so that none covers another
   * worker's card or head (a figure whose card is not drawn yet keeps its head
   * clear too); returns the boxes the cards take on the page.
   */
  arrange(figures: readonly { figure: MaybeCardedFigure; head: Box | undefined }[]): Box[] {
    this.update();
    const shown: RestingCard[] = [];
    const toPlace: LabelToPlace[] = [];
    const bareHeads: Box[] = [];
    for (const { figure, head } of figures) {
      const card = this.resting(figure);
      if (card) {
        shown.push(card);
        toPlace.push({ box: card.box, head, straightFirst: true });
      } else if (head) bareHeads.push(head);
    }
    const shifts = arrangeLabels(toPlace, bareHeads);
    return shown.map((card, i) => {
      this.move(card, shifts[i]);
      return shifted(card.box, shifts[i]);
    });
  }

  /** The card's box at rest over its head; none while the card is not shown or lies behind the camera. */
  private resting(figure: MaybeCardedFigure): RestingCard | undefined {
    if (!hasCard(figure) || !figure.labelPlane.isEnabled()) return undefined;
    const { position: p, scaling: s } = figure.root;
    const y = p.y + NAME_CARD.restHeight * s.y;
    const centre = this.projector.project(p.x, y, p.z, this.centre);
    if (!centre.inFront) return undefined;
    const r = this.right;
    const aside = this.projector.project(p.x + r.x, y + r.y, p.z + r.z, this.aside);
    const pixelsPerUnit = Math.hypot(aside.x - centre.x, aside.y - centre.y);
    const halfWidth = (NAME_CARD.width / 2) * s.x * pixelsPerUnit + MARGIN;
    const halfHeight = (NAME_CARD.height / 2) * s.y * pixelsPerUnit + MARGIN;
    const box = { left: centre.x - halfWidth, right: centre.x + halfWidth, top: centre.y - halfHeight, bottom: centre.y + halfHeight };
    return { figure, box, pixelsPerUnit };
  }

  /** Moves the card by `shift` page pixels from where it rests (no shift puts it back). */
  private move(card: RestingCard, shift: Shift): void {
    const { figure } = card;
    const across = shift.dx / card.pixelsPerUnit;
    const down = shift.dy / card.pixelsPerUnit;
    const { right: r, up: u } = this;
    const s = figure.root.scaling;
    const x = (r.x * across - u.x * down) / s.x;
    const y = NAME_CARD.restHeight + (r.y * across - u.y * down) / s.y;
    const z = (r.z * across - u.z * down) / s.z;
    const at = figure.labelPlane.position;
    if (at.x !== x || at.y !== y || at.z !== z) figure.labelPlane.position.set(x, y, z);
  }
}
