import type { Scene } from '@babylonjs/core/scene';
import type { WorkstationRecord } from '../core/types';
import { hangingAt, OverlayProjector, placeElement, type OverlayPoint } from './overlay-projection';
import { arrangeLabels, type Box, type LabelToPlace } from './tag-layout';

/** Height above the desk's floor point where its label hangs. */
export const LABEL_HEIGHT = 1.8;

export interface PlacedLabel {
  style: { transform: string };
  /** Not shown (the debug view is off): it hangs over its desk, and is arranged once it shows. */
  hidden: boolean | string;
  textContent: string | null;
  offsetWidth: number;
  offsetHeight: number;
}

/** What the workers' labels take on the page: their heads, tags and name cards. */
export interface OccupiedByWorkers {
  occupied(): readonly Box[];
}

interface LabelSize {
  text: string | null;
  width: number;
  height: number;
}

const sizes = new WeakMap<PlacedLabel, LabelSize>();
const UNMEASURED: LabelSize = { text: null, width: 0, height: 0 };

/** Measured once per text, while shown: a still office, or one with the labels hidden, reads no layout. */
function sizeOf(label: PlacedLabel): LabelSize {
  let size = sizes.get(label);
  if (!size || size.text !== label.textContent || size.width === 0) {
    size = { text: label.textContent, width: label.offsetWidth, height: label.offsetHeight };
    sizes.set(label, size);
  }
  return size;
}

/**
 * Places workstation label i over workstation i, in pixels from the overlay's
 * top-left corner. Reads the record's position, not the desk meshes, and
 * places hidden labels too so they are right the moment they show. A shown
 * label steps aside (down onto its desk first) from what is `taken` (the
 * workers' heads, tags and name cards) and from the other desk labels.
 */
export function projectWorkstationLabels(
  projector: OverlayProjector,
  workstations: readonly WorkstationRecord[],
  labels: readonly PlacedLabel[],
  taken: readonly Box[] = [],
): void {
  if (!projector.update()) return;
  const screen: OverlayPoint = { x: 0, y: 0, inFront: true };
  const count = Math.min(workstations.length, labels.length);
  const anchors: { x: number; y: number }[] = [];
  const toPlace: LabelToPlace[] = [];
  for (let i = 0; i < count; i++) {
    const p = workstations[i].position;
    const { x, y, inFront } = projector.project(p.x, p.y + LABEL_HEIGHT, p.z, screen);
    const shown = inFront && !labels[i].hidden;
    const { width, height } = shown ? sizeOf(labels[i]) : UNMEASURED;
    anchors.push({ x, y });
    // Hung from its top-left corner.
    toPlace.push({ box: { left: x, top: y, right: x + width, bottom: y + height }, givesWayDown: true, hidden: !shown });
  }
  const shifts = arrangeLabels(toPlace, taken);
  anchors.forEach(({ x, y }, i) => placeElement(labels[i], hangingAt(x, y, shifts[i])));
}

/**
 * Runs the projection in every frame drawn, after the workers' labels (made,
 * and so registered, before this) have taken their places; the lists are read
 * live, so additions join at once.
 */
export function registerLabelProjection(
  scene: Scene,
  workstations: () => readonly WorkstationRecord[],
  labels: readonly PlacedLabel[],
  workers?: OccupiedByWorkers,
): void {
  const projector = new OverlayProjector(scene);
  scene.onBeforeCameraRenderObservable.add(() => projectWorkstationLabels(projector, workstations(), labels, workers?.occupied()));
}
