import { ArcRotateCamera } from '@babylonjs/core/Cameras/arcRotateCamera';
import { NullEngine } from '@babylonjs/core/Engines/nullEngine';
import { Vector3 } from '@babylonjs/core/Maths/math.vector';
import { Scene } from '@babylonjs/core/scene';
import { afterEach, describe, expect, it } from 'vitest';
import { buildRoom } from './room';
import { StudioOutline } from './studio/studio-selection-look';
import { createOfficeScene, type OfficeScene } from './scene-factory';

let office: OfficeScene | undefined;
afterEach(() => office?.engine.dispose());

/** Which room meshes a frame drawn from the camera at this orbit angle shows. */
function shownFrom(scene: Scene, camera: ArcRotateCamera, alpha: number): string[] {
  camera.alpha = alpha;
  scene.render();
  return ['floor', 'back-wall', 'accent', 'side-wall'].filter((name) => scene.getMeshByName(name)!.isVisible);
}

describe('wall cut-away', () => {
  it.each([
    ['the start camera, outside the back wall', -Math.PI / 2, ['floor', 'side-wall']],
    ['the open front (+z)', Math.PI / 2, ['floor', 'back-wall', 'accent', 'side-wall']],
    ['the open right side (+x)', 0, ['floor', 'back-wall', 'accent', 'side-wall']],
    ['outside the side wall (-x)', Math.PI, ['floor', 'back-wall', 'accent']],
    ['outside the corner', (-3 * Math.PI) / 4, ['floor']],
  ])('from %s shows %j', (_, alpha, shown) => {
    office = createOfficeScene(new NullEngine());
    buildRoom(office.scene);
    expect(shownFrom(office.scene, office.camera, alpha)).toEqual(shown);
  });

  it('follows the camera back inside, keeping every wall mesh and its place', () => {
    office = createOfficeScene(new NullEngine());
    buildRoom(office.scene);
    expect(shownFrom(office.scene, office.camera, -Math.PI / 2)).not.toContain('back-wall');
    expect(shownFrom(office.scene, office.camera, Math.PI / 2)).toContain('back-wall');
    const wall = office.scene.getMeshByName('back-wall')!;
    expect([wall.isEnabled(), wall.position.asArray()]).toEqual([true, [0, 2, -6.5]]);
  });

  it('applies in every scene that builds the room, with that scene\'s own camera', () => {
    office = createOfficeScene(new NullEngine());
    buildRoom(office.scene);
    // A second view of the room on the same engine, as a preview would have.
    const preview = new Scene(office.engine);
    const camera = new ArcRotateCamera('preview-camera', Math.PI, 1.2, 20, new Vector3(0, 1, 0), preview);
    buildRoom(preview);
    expect(shownFrom(preview, camera, Math.PI)).toEqual(['floor', 'back-wall', 'accent']);
    expect(shownFrom(office.scene, office.camera, -Math.PI / 2)).toEqual(['floor', 'side-wall']);
  });

  it('shows a wall it would cut away while the studio has it selected, and cuts it away again after', () => {
    office = createOfficeScene(new NullEngine());
    buildRoom(office.scene);
    const outline = new StudioOutline(office.scene);
    const startCamera = -Math.PI / 2;
    outline.show(office.scene.getMeshByName('back-wall')!);
    expect(shownFrom(office.scene, office.camera, startCamera)).toEqual(['floor', 'back-wall', 'accent', 'side-wall']);
    outline.show(office.scene.getMeshByName('side-wall')!);
    expect(shownFrom(office.scene, office.camera, startCamera)).toEqual(['floor', 'side-wall']);
    outline.clear();
    expect(shownFrom(office.scene, office.camera, (-3 * Math.PI) / 4)).toEqual(['floor']);
  });
});
