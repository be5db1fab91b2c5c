// Test support: the office's figures with their tags and debug view name cards in a null engine,
// and where their heads and cards are on the page, measured from the scene itself.
import { NullEngine } from '@babylonjs/core/Engines/nullEngine';
import { Matrix, Vector3 } from '@babylonjs/core/Maths/math.vector';
import { FigureTags, TAG_HEIGHT } from '../app/figure-tags';
import { officeFigureFactory, type OfficeWorkerRegistry } from '../app/office-figures';
import { headUnder, type Box } from '../app/tag-layout';
import { EventBus } from '../core/event-bus';
import { builtinWorkerDefinitions } from '../core/roster/builtin-workers';
import { WorkerRegistry } from '../core/roster/worker-registry';
import { Settings } from '../core/settings';
import { createOfficeScene, type OfficeScene } from '../world/scene-factory';

export const WIDTH = 1280;
export const HEIGHT = 720;

/** A name on the page: whose it is, and the box it takes. */
export interface NamedBox {
  name: string;
  box: Box;
}

export interface LabelledOffice extends OfficeScene {
  workers: OfficeWorkerRegistry;
  tags: FigureTags;
  /** Each figure's card as the frame drew it: its plane's corners, projected. */
  cardsAsDrawn(): NamedBox[];
  heads(): NamedBox[];
  dispose(): void;
}

/** The office's workers in the debug view: their name cards shown, the tags given way to them. */
export function labelledOffice(): LabelledOffice {
  localStorage.clear();
  const office = createOfficeScene(new NullEngine({ renderWidth: WIDTH, renderHeight: HEIGHT, textureSize: 256, deterministicLockstep: false, lockstepMaxSteps: 1 }));
  const workers: OfficeWorkerRegistry = new WorkerRegistry({
    definitions: builtinWorkerDefinitions(),
    bus: new EventBus(),
    figures: officeFigureFactory(office.scene),
    settings: new Settings(localStorage),
  });
  const tags = new FigureTags({ scene: office.scene, overlay: document.createElement('div'), workers: () => workers.getAll() });
  tags.setDebugMode(true);
  // What the debug view does once a figure's card is drawn (the card's 2D canvas does not exist here).
  for (const { figure } of workers.getAll()) figure.labelPlane.setEnabled(true);

  const onScreen = (point: Vector3) => {
    const viewport = office.scene.activeCamera!.viewport.toGlobal(WIDTH, HEIGHT);
    return Vector3.Project(point, Matrix.Identity(), office.scene.getTransformMatrix(), viewport);
  };
  return {
    ...office,
    workers,
    tags,
    cardsAsDrawn: () =>
      workers.getAll().map(({ record, figure }) => {
        const plane = figure.labelPlane;
        plane.computeWorldMatrix(true);
        const corners = plane.getBoundingInfo().boundingBox.vectorsWorld.map(onScreen);
        const xs = corners.map((c) => c.x);
        const ys = corners.map((c) => c.y);
        return { name: record.name, box: { left: Math.min(...xs), right: Math.max(...xs), top: Math.min(...ys), bottom: Math.max(...ys) } };
      }),
    heads: () =>
      workers.getAll().map(({ record, figure }) => {
        const p = figure.root.position;
        const at = onScreen(new Vector3(p.x, p.y + TAG_HEIGHT, p.z));
        return { name: record.name, box: headUnder(at.x, at.y) };
      }),
    dispose: () => {
      tags.dispose();
      office.engine.dispose();
    },
  };
}

export const crosses = (a: Box, b: Box) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
