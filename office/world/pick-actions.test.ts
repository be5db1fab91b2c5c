// @vitest-environment happy-dom
import { NullEngine } from '@babylonjs/core/Engines/nullEngine';
import { CreateBox } from '@babylonjs/core/Meshes/Builders/boxBuilder';
import { afterEach, describe, expect, it } from 'vitest';
import { onMeshHover, releasePointerOnLeave } from './pick-actions';
import { createOfficeScene, type OfficeScene } from './scene-factory';

let office: OfficeScene | undefined;
afterEach(() => office?.engine.dispose());

describe('pointer leaving the canvas', () => {
  it('ends the hover of the mesh the pointer was over, once', () => {
    office = createOfficeScene(new NullEngine());
    const figure = CreateBox('worker-visual-Alex', {}, office.scene);
    const heard: boolean[] = [];
    onMeshHover(figure, (hovered) => heard.push(hovered));
    const canvas = document.createElement('canvas');
    const stop = releasePointerOnLeave(office.scene, canvas);

    office.scene.setPointerOverMesh(figure, 1);
    canvas.dispatchEvent(new PointerEvent('pointerleave', { pointerId: 1 }));
    canvas.dispatchEvent(new PointerEvent('pointerleave', { pointerId: 1 }));
    expect(heard).toEqual([true, false]);
    expect(office.scene.meshUnderPointer).toBeNull();

    // Once stopped, a leave changes nothing.
    office.scene.setPointerOverMesh(figure, 1);
    stop();
    canvas.dispatchEvent(new PointerEvent('pointerleave', { pointerId: 1 }));
    expect(heard).toEqual([true, false, true]);
  });
});
