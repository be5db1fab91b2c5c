// @vitest-environment happy-dom
import { NullEngine } from '@babylonjs/core/Engines/nullEngine';
import type { StandardMaterial } from '@babylonjs/core/Materials/standardMaterial';
import type { Scene } from '@babylonjs/core/scene';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { createOfficeScene } from '../world/scene-factory';
import { EventBus } from '../core/event-bus';
import type { BusEventName } from '../core/events';
import type { WorkerDefinition } from '../core/types';
import { BUILTIN_WORKER_IDS, builtinWorkerDefinitions } from '../core/roster/builtin-workers';
import { officeFigureFactory } from './office-figures';
import { WorkerRegistry } from '../core/roster/worker-registry';
import { Settings } from '../core/settings';

let engine: NullEngine;
let scene: Scene;

beforeEach(() => {
  localStorage.clear();
  engine = new NullEngine();
  scene = createOfficeScene(engine).scene;
});

afterEach(() => {
  scene.dispose();
  engine.dispose();
});

function openRoster(bus = new EventBus()) {
  return new WorkerRegistry({
    definitions: builtinWorkerDefinitions(),
    bus,
    figures: officeFigureFactory(scene),
    settings: new Settings(localStorage),
  });
}

function custom(id: string, name: string, color: string, position = { x: 0, y: 1, z: 6.5 }): WorkerDefinition {
  return { id, name, role: 'developer', status: 'idle', capabilities: ['code.read'], color, startPosition: position };
}

function bodyColour(name: string): string {
  return (scene.getMaterialByName(`worker-material-${name}`) as StandardMaterial).diffuseColor.toHexString();
}

describe('worker registry', () => {
  it('registers the built-in workers in roster order, idle, with lane captions on their figures', () => {
    const roster = openRoster();
    expect(roster.getAll().map((c) => c.id)).toEqual([...BUILTIN_WORKER_IDS]);
    expect(roster.getById('jordan')!.record).toMatchObject({ name: 'Justin', status: 'idle', activityLog: [] });
    expect(bodyColour('Alex')).toBe('#6C8CFF');
    expect(scene.getTransformNodeByName('worker-root-Miles')!.position.asArray()).toEqual([-3.4, 1, 2.5]);
  });

  it.each([
    ['  Alexander  ', 'Alexander'],
    ['x'.repeat(50), 'x'.repeat(40)],
  ])('stores display name %j as %j and keeps it after a restart', (typed, shown) => {
    openRoster().setDisplayName('alex', typed);
    expect(localStorage.getItem('quorvane.worker-name.alex')).toBe(shown);
    expect(openRoster().getById('alex')!.record.name).toBe(shown);
  });

  it('ignores a blank display name and unknown workers', () => {
    const roster = openRoster();
    roster.setDisplayName('alex', '   ');
    roster.setDisplayName('nobody', 'Ghost');
    roster.setAliases('nobody', ['x']);
    expect(roster.getById('alex')!.record.name).toBe('Alex');
    expect(localStorage.length).toBe(0);
  });

  it('normalises and stores aliases, and reads unreadable ones as none', () => {
    const roster = openRoster();
    roster.setAliases('alex', ['  @Dev-Lead  ', 'dev_lead', 'DEV-LEAD', 'alex']);
    expect(JSON.parse(localStorage.getItem('quorvane.worker-aliases.alex')!)).toEqual(['dev-lead', 'devlead']);
    expect(roster.getAliases('alex')).toEqual(['dev-lead', 'devlead']);
    localStorage.setItem('quorvane.worker-aliases.sam', '[oops');
    expect(roster.getAliases('sam')).toEqual([]);
  });

  it('merges the older face placement under the newer appearance', () => {
    const roster = openRoster();
    localStorage.setItem('quorvane.avatar-transform.lena', JSON.stringify({ rotation: 90, flipX: true }));
    expect(roster.getAppearance('lena')).toEqual({
      faceScale: 1,
      faceOffsetX: 0,
      faceOffsetY: 0,
      faceOffsetZ: 0,
      faceRotationX: 0,
      faceRotationY: 0,
      faceRotationZ: 90,
      faceFlipX: true,
      faceFlipY: false,
    });
    roster.setAppearance('lena', { faceRotationZ: 0, faceScale: 1.4 });
    expect(roster.getAppearance('lena')).toMatchObject({ faceRotationZ: 0, faceFlipX: true, faceScale: 1.4 });
    localStorage.setItem('quorvane.appearance.lena', 'not json');
    expect(roster.getAppearance('lena')).toMatchObject({ faceRotationZ: 0, faceFlipX: false, faceScale: 1 });
  });

  it('places added workers five to a row behind the built-ins', () => {
    const roster = openRoster();
    const placed = [];
    for (let i = 0; i < 6; i++) {
      const position = roster.nextStartPosition();
      roster.add(custom(`helper-${i}`, `Helper ${i}`, '#112233', position));
      placed.push(position);
    }
    expect(placed[0]).toEqual({ x: 0, y: 1, z: 6.5 });
    expect(placed[1]).toEqual({ x: 3, y: 1, z: 6.5 });
    expect(placed[5]).toEqual({ x: 0, y: 1, z: 9 });
    expect(scene.getTransformNodeByName('worker-root-Helper 5')!.position.asArray()).toEqual([0, 1, 9]);
  });

  it('keeps the built-in Maya when a worker with her id is added, and never stores her', () => {
    const roster = openRoster();
    roster.add(custom('maya', 'Impostor', '#FF0000'));
    expect(roster.getById('maya')!.record.name).toBe('Maya');
    expect(roster.getDefinition('maya')!.color).toBe('#C78B45');
    expect(roster.getAll()).toHaveLength(7);
    expect(JSON.parse(localStorage.getItem('quorvane.custom-workers')!)).toEqual([]);
  });

  it('brings a stored custom worker back after the built-ins, with its colour', () => {
    openRoster().add(custom('pixel', 'Pixel', '#12ab34'));
    expect(JSON.parse(localStorage.getItem('quorvane.custom-workers')!)).toEqual([
      {
        id: 'pixel',
        name: 'Pixel',
        role: 'developer',
        status: 'idle',
        capabilities: ['code.read'],
        color: '#12AB34',
        startPosition: { x: 0, y: 1, z: 6.5 },
      },
    ]);
    scene.dispose();
    scene = createOfficeScene(engine).scene;
    const restarted = openRoster();
    expect(restarted.getAll().map((c) => c.id)).toEqual([...BUILTIN_WORKER_IDS, 'pixel']);
    expect(bodyColour('Pixel')).toBe('#12AB34');
  });

  it.each([
    ['unparsable text', '{nope', []],
    ['one unreadable element', JSON.stringify([custom('ok', 'Ok', '#123456'), { id: 'bad', startPosition: {} }]), []],
    ['a colour that is not #RRGGBB', JSON.stringify([custom('dim', 'Dim', 'teal')]), ['dim']],
  ])('loads stored custom workers with %s', (_, stored, expectedIds) => {
    localStorage.setItem('quorvane.custom-workers', stored);
    const roster = openRoster();
    expect(roster.getAll().map((c) => c.id).slice(7)).toEqual(expectedIds);
    if (expectedIds.includes('dim')) expect(bodyColour('Dim')).toBe('#000000');
  });

  it('glows only the selected worker, and clears every glow for an unknown id', () => {
    const roster = openRoster();
    const glowing = () =>
      roster.getAll().filter((c) => scene.getHighlightLayerByName(`highlight-${c.record.name}`)?.isEnabled).map((c) => c.id);
    roster.select('sam');
    expect(glowing()).toEqual(['sam']);
    roster.select('vera');
    expect(glowing()).toEqual(['vera']);
    roster.select('');
    expect(glowing()).toEqual([]);
  });
});

describe('worker controller', () => {
  it('reports status changes and walks, completing a replaced walk at once', async () => {
    const bus = new EventBus();
    const events: string[] = [];
    for (const name of ['WORKER_STATUS_CHANGED', 'WORKER_STARTED_MOVING', 'WORKER_REACHED_DESTINATION'] as BusEventName[]) {
      bus.on(name, (payload: unknown) =>
        events.push(`${name}:${typeof payload === 'string' ? payload : (payload as { status: string }).status}`),
      );
    }
    const alex = openRoster(bus).getById('alex')!;

    const first = alex.moveTo({ x: 10, y: 0, z: 1.2 });
    const second = alex.moveTo({ x: -3, y: 0, z: -1.8 });
    await first;
    expect(events).toEqual([
      'WORKER_STATUS_CHANGED:walking',
      'WORKER_STARTED_MOVING:alex',
      'WORKER_STATUS_CHANGED:walking',
      'WORKER_STARTED_MOVING:alex',
      'WORKER_REACHED_DESTINATION:alex',
    ]);

    let arrived = false;
    void second.then(() => (arrived = true));
    // Frames of 100 ms: three units at walking speed take a dozen of them.
    for (let frame = 0; frame < 20 && !arrived; frame++) {
      alex.movement.step(100);
      await Promise.resolve();
    }
    expect(arrived).toBe(true);
    expect(events.at(-1)).toBe('WORKER_REACHED_DESTINATION:alex');
    expect(alex.record.status).toBe('walking');
    const root = scene.getTransformNodeByName('worker-root-Alex')!;
    expect([root.position.x, root.position.y, root.position.z]).toEqual([-3, 1, -1.8]);

    alex.setStatus('working');
    expect(events.at(-1)).toBe('WORKER_STATUS_CHANGED:working');
  });

  it('keeps the twelve latest activity entries', () => {
    const sam = openRoster().getById('sam')!;
    for (let i = 1; i <= 14; i++) sam.logActivity(`step ${i}`, i);
    expect(sam.record.activity).toBe('step 14');
    expect(sam.record.activityLog.map((e) => e.timestamp)).toEqual([3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14]);
  });
});
