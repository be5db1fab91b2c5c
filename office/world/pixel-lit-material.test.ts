import { NullEngine } from '@babylonjs/core/Engines/nullEngine';
import { HemisphericLight } from '@babylonjs/core/Lights/hemisphericLight';
import { PointLight } from '@babylonjs/core/Lights/pointLight';
import { SpotLight } from '@babylonjs/core/Lights/spotLight';
import type { ShaderMaterial } from '@babylonjs/core/Materials/shaderMaterial';
import { Vector3 } from '@babylonjs/core/Maths/math.vector';
import { Scene } from '@babylonjs/core/scene';
import { afterEach, describe, expect, it } from 'vitest';
import { createPixelLitMaterial, MAX_LIGHTS_PER_KIND, specularPowerFunction } from './pixel-lit-material';

/** Runs the GLSL function in JavaScript: its lines are plain float arithmetic. */
function run(glsl: string): (x: number) => number {
  const body = glsl.slice(glsl.indexOf('{') + 1, glsl.lastIndexOf('}')).replaceAll('float ', 'let ').replace(/pow\(/g, 'Math.pow(');
  return new Function('x', body) as (x: number) => number;
}

describe('specularPowerFunction', () => {
  const xs = [0, 0.05, 0.37, 0.8, 0.999, 1];
  it.each([
    [1, 1],
    [2, 2],
    [5, 5],
    [24, 24],
    [64, 64],
    [127, 127],
    [128, 128],
    // The engine takes powers under 1 as 1.
    [0.3, 1],
    [0, 1],
  ])('raises x to the power %s as x^%s', (power, expected) => {
    const powerOf = run(specularPowerFunction(power));
    for (const x of xs) expect(powerOf(x)).toBeCloseTo(Math.pow(x, expected), 12);
  });

  it.each([24, 64, 128])('takes the whole power %s by multiplying, without pow', (power) => {
    expect(specularPowerFunction(power)).not.toContain('pow(');
  });

  it.each([
    [24.5, 24.5],
    [200, 200],
  ])('keeps pow for a power that is not whole or is above 128 (%s)', (power, expected) => {
    const glsl = specularPowerFunction(power);
    expect(glsl).toContain('pow(');
    for (const x of xs) expect(run(glsl)(x)).toBeCloseTo(Math.pow(x, expected), 12);
  });
});

describe('createPixelLitMaterial', () => {
  let engine: NullEngine | undefined;
  afterEach(() => engine?.dispose());

  function frame(scene: Scene): void {
    scene.onBeforeRenderObservable.notifyObservers(scene);
  }
  const slots = (material: ShaderMaterial) => material.options.defines.filter((d) => /_LIGHTS /.test(d)).sort();

  it("is made for the scene's lights of each kind and follows them as they are added, turned off and removed", () => {
    engine = new NullEngine();
    const scene = new Scene(engine);
    const material = createPixelLitMaterial(scene, 'lit', { diffuseHex: '#8E7968' });
    frame(scene);
    expect(slots(material)).toEqual(['HEMI_LIGHTS 0', 'POINT_LIGHTS 0']);

    const sky = new HemisphericLight('sky', new Vector3(0, 1, 0), scene);
    const key = new PointLight('key', new Vector3(-4, 8, 2), scene);
    // A kind the shader does not draw takes no slot.
    new SpotLight('spot', Vector3.Zero(), new Vector3(0, -1, 0), 1, 1, scene);
    const steps: [string, () => void, string[]][] = [
      ['sky and key', () => undefined, ['HEMI_LIGHTS 1', 'POINT_LIGHTS 1']],
      ['key off', () => key.setEnabled(false), ['HEMI_LIGHTS 1', 'POINT_LIGHTS 0']],
      ['key on again', () => key.setEnabled(true), ['HEMI_LIGHTS 1', 'POINT_LIGHTS 1']],
      ['a second point light', () => new PointLight('lamp', Vector3.Zero(), scene), ['HEMI_LIGHTS 1', 'POINT_LIGHTS 2']],
      ['sky removed', () => sky.dispose(), ['HEMI_LIGHTS 0', 'POINT_LIGHTS 2']],
    ];
    for (const [step, change, expected] of steps) {
      change();
      frame(scene);
      expect(slots(material), step).toEqual(expected);
    }
  });

  it(`takes at most ${MAX_LIGHTS_PER_KIND} lights of a kind`, () => {
    engine = new NullEngine();
    const scene = new Scene(engine);
    const material = createPixelLitMaterial(scene, 'lit', { diffuseHex: '#8E7968' });
    for (let i = 0; i < MAX_LIGHTS_PER_KIND + 2; i++) new PointLight(`lamp-${i}`, new Vector3(i, 3, 0), scene);
    frame(scene);
    expect(slots(material)).toEqual(['HEMI_LIGHTS 0', `POINT_LIGHTS ${MAX_LIGHTS_PER_KIND}`]);
  });

  it('stops following the lights once disposed', () => {
    engine = new NullEngine();
    const scene = new Scene(engine);
    const material = createPixelLitMaterial(scene, 'lit', { diffuseHex: '#8E7968' });
    frame(scene);
    material.dispose();
    new PointLight('key', new Vector3(-4, 8, 2), scene);
    frame(scene);
    expect(slots(material)).toEqual(['HEMI_LIGHTS 0', 'POINT_LIGHTS 0']);
  });
});
