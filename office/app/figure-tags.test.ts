// @vitest-environment happy-dom
import { NullEngine } from '@babylonjs/core/Engines/nullEngine';
import { Matrix, Vector3 } from '@babylonjs/core/Maths/math.vector';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { EventBus } from '../core/event-bus';
import { builtinWorkerDefinitions } from '../core/roster/builtin-workers';
import { WorkerRegistry } from '../core/roster/worker-registry';
import { Settings } from '../core/settings';
import { createOfficeScene, type OfficeScene } from '../world/scene-factory';
import { FigureTags, TAG_HEIGHT } from './figure-tags';
import type { MovementPort, WorkerFigurePort } from '../core/roster/figure-port';
import type { Vec3 } from '../core/types';
import { quietFigure, quietMovement } from '../test-support/quiet-figure';

let office: OfficeScene;
let overlay: HTMLElement;
/** A figure reduced to what a tag reads: where its root stands. */
interface StandingFigure extends WorkerFigurePort {
  root: { position: Vector3 };
}
let workers: WorkerRegistry<StandingFigure, MovementPort>;
let tags: FigureTags;

beforeEach(() => {
  localStorage.clear();
  office = createOfficeScene(
    new NullEngine({ renderWidth: 1280, renderHeight: 720, textureSize: 256, deterministicLockstep: false, lockstepMaxSteps: 1 }),
  );
  overlay = document.createElement('div');
  document.body.append(overlay);
  workers = new WorkerRegistry({
    definitions: builtinWorkerDefinitions(),
    bus: new EventBus(),
    figures: {
      createFigure(): StandingFigure {
        const root = { position: new Vector3() };
        return quietFigure({ root, setPosition: (p: Vec3) => root.position.set(p.x, p.y, p.z) });
      },
      createMovement: quietMovement,
    },
    settings: new Settings(localStorage),
  });
  tags = new FigureTags({ scene: office.scene, overlay, workers: () => workers.getAll() });
});
afterEach(() => {
  tags.dispose();
  office.engine.dispose();
  overlay.remove();
});

const frame = () => office.scene.render();
const tag = (id: string) => tags.elementOf(id)!;
const translation = (id: string) => /^translate\(([-\d.]+)px, ([-\d.]+)px\)/.exec(tag(id).style.transform)!.slice(1).map(Number);

describe('figure tags', () => {
  it('tags every worker with its name and status dot, over its head', () => {
    frame();
    expect([...overlay.querySelectorAll('.figure-tag')].map((t) => t.textContent)).toEqual([
      'Maya', 'Alex', 'Sam', 'Lena', 'Justin', 'Vera', 'Miles',
    ]);
    const camera = office.scene.activeCamera!;
    const head = Vector3.Project(new Vector3(-3, 1 + TAG_HEIGHT, 1.2), Matrix.Identity(), office.scene.getTransformMatrix(), camera.viewport.toGlobal(1280, 720));
    const [x, y] = translation('alex');
    expect(x).toBeCloseTo(head.x, 0);
    expect(y).toBeCloseTo(head.y, 0);
    expect(tag('alex').style.transform).toContain('translate(-50%, -100%)');
    expect(tag('alex').querySelector<HTMLElement>('.figure-tag-dot')!.style.background).toBe('#8f7b72');
  });

  it('follows status, name, walks and the camera, and writes nothing while all stays still', () => {
    frame();
    const alex = workers.getById('alex')!;
    alex.setStatus('working');
    workers.setDisplayName('alex', 'Alexandra');
    frame();
    expect(tag('alex').textContent).toBe('Alexandra');
    expect(tag('alex').dataset.status).toBe('working');
    expect(tag('alex').querySelector<HTMLElement>('.figure-tag-dot')!.style.background).toBe('#20bd91');

    const writes: string[] = [];
    const watch = new MutationObserver((records) => writes.push(...records.map((r) => (r.target as HTMLElement).dataset.tagFor ?? '?')));
    watch.observe(overlay, { attributes: true, subtree: true, childList: true, characterData: true });
    frame();
    frame();
    expect(watch.takeRecords()).toEqual([]);

    const before = translation('alex');
    alex.figure.setPosition({ x: 0, y: 1, z: -1.8 });
    frame();
    expect(translation('alex')).not.toEqual(before);
    expect(watch.takeRecords().map((r) => (r.target as HTMLElement).dataset.tagFor)).toEqual(['alex']);
    office.camera.alpha += 0.3;
    frame();
    expect(new Set(watch.takeRecords().map((r) => (r.target as HTMLElement).dataset.tagFor)).size).toBe(7);
    watch.disconnect();
  });

  it('gives way to the name cards while the debug view is on, and hides a figure behind the camera', () => {
    frame();
    tags.setDebugMode(true);
    expect([...overlay.querySelectorAll<HTMLElement>('.figure-tag')].every((t) => t.hidden)).toBe(true);
    tags.setDebugMode(false);
    expect(tag('maya').hidden).toBe(false);
    workers.getById('maya')!.figure.setPosition({ x: 0, y: 1, z: -40 });
    frame();
    expect(tag('maya').hidden).toBe(true);
  });

  it('tags a worker added later and drops the tag of one that is gone', () => {
    frame();
    workers.add({ id: 'robin', name: 'Robin', role: 'developer', status: 'idle', capabilities: [], color: '#336699', startPosition: { x: 0, y: 1, z: 6.5 } });
    frame();
    expect(tag('robin').textContent).toBe('Robin');
    let everyone = workers.getAll();
    tags.dispose();
    tags = new FigureTags({ scene: office.scene, overlay, workers: () => everyone });
    everyone = everyone.filter((w) => w.id !== 'robin');
    frame();
    expect(tags.elementOf('robin')).toBeUndefined();
    expect(overlay.querySelectorAll('.figure-tag')).toHaveLength(7);
  });
});
