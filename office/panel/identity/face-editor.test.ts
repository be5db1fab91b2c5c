// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from 'vitest';
import { DEFAULT_FACE_APPEARANCE, type FaceAppearance } from '../../core/types';
import { panelFixture } from '../../test-support/panel-fixture';
import { adjustedAppearance, faceReadout } from './face-editor';

beforeEach(() => localStorage.clear());

const face = (over: Partial<FaceAppearance> = {}): FaceAppearance => ({ ...DEFAULT_FACE_APPEARANCE, ...over });

describe('face buttons', () => {
  it.each([
    ['Flip 180° from 0', face(), ['flip-180'], { faceRotationZ: 180 }],
    ['Flip 180° twice', face(), ['flip-180', 'flip-180'], { faceRotationZ: 0 }],
    ['Flip 180° from 90', face({ faceRotationZ: 90 }), ['flip-180'], { faceRotationZ: 180 }],
    ['Mirror then Flip horizontal', face(), ['mirror', 'flip-horizontal'], { faceFlipX: false }],
    ['Flip vertical', face(), ['flip-vertical'], { faceFlipY: true }],
    ['Front', face({ faceRotationX: 20, faceRotationY: -5, faceRotationZ: 180, faceFlipX: true, faceFlipY: true, faceScale: 1.4 }), ['front'],
      { faceRotationX: 0, faceRotationY: 0, faceRotationZ: 0, faceFlipX: false, faceFlipY: false, faceScale: 1.4 }],
    ['Reset face', face({ faceScale: 1.4, faceOffsetZ: 0.2, faceFlipY: true }), ['reset'], DEFAULT_FACE_APPEARANCE],
  ] as const)('%s', (_name, start, controls, expected) => {
    let current = start;
    for (const control of controls) current = adjustedAppearance(current, control);
    expect(current).toMatchObject(expected);
  });

  it('shows slider values to two decimals with their units', () => {
    expect(faceReadout('faceRotationX', -45)).toBe('-45°');
    expect(faceReadout('faceScale', 1.25)).toBe('1.25×');
    expect(faceReadout('faceOffsetX', 0.1 + 0.2)).toBe('0.3');
  });
});

describe('the face editor in the worker details', () => {
  function withAvatar() {
    const f = panelFixture();
    f.workers.setAvatar('maya', 'data:image/png;base64,AAAA');
    f.select('maya');
    f.flushFrames();
    return f;
  }

  it('appears only while the worker has an avatar image', () => {
    const f = panelFixture();
    f.select('maya');
    f.flushFrames();
    expect(f.$('.wp-face-editor')).toBeNull();
    const g = withAvatar();
    expect(g.$<HTMLDetailsElement>('.wp-face-editor')!.open).toBe(false);
  });

  it('stores a slider value as it moves and updates its read-out', () => {
    const f = withAvatar();
    const scale = f.$<HTMLInputElement>('[data-face-field="faceScale"]')!;
    scale.value = '1.45';
    scale.dispatchEvent(new Event('input'));
    expect(f.workers.getAppearance('maya').faceScale).toBe(1.45);
    expect(scale.closest('label')!.querySelector('[data-face-readout]')!.textContent).toBe('1.45×');
  });

  it('removing the image forgets the face settings, so a new image starts from the defaults', () => {
    const f = withAvatar();
    f.click('[data-face-control="flip-vertical"]');
    f.click('[data-face-control="flip-180"]');
    expect(f.workers.getAppearance('maya')).toMatchObject({ faceFlipY: true, faceRotationZ: 180 });
    f.click('[data-face-control="remove"]');
    expect(f.workers.getAvatar('maya')).toBeFalsy();
    expect(f.toasts()).toContain('Face overlay removed');
    expect(f.$('.wp-face-editor')).toBeNull();
    f.workers.setAvatar('maya', 'data:image/png;base64,BBBB');
    expect(f.workers.getAppearance('maya')).toEqual(DEFAULT_FACE_APPEARANCE);
  });

  it('keeps rendering after a slider moved, and each read-out shows the stored value after a face button', () => {
    const f = withAvatar();
    const rotateZ = () => f.$<HTMLInputElement>('[data-face-field="faceRotationZ"]')!;
    const readout = () => rotateZ().closest('label')!.querySelector('[data-face-readout]')!.textContent;
    rotateZ().value = '45';
    rotateZ().dispatchEvent(new Event('input'));
    expect(readout()).toBe('45°');
    f.click('[data-face-control="flip-180"]');
    f.flushFrames();
    expect(f.workers.getAppearance('maya').faceRotationZ).toBe(180);
    expect(readout()).toBe('180°');
    f.click('[data-face-control="front"]');
    f.flushFrames();
    expect(readout()).toBe('0°');
  });
});
