import { NullEngine } from '@babylonjs/core/Engines/nullEngine';
import { StandardMaterial } from '@babylonjs/core/Materials/standardMaterial';
import { Scene } from '@babylonjs/core/scene';
import { lightsFragmentFunctions } from '@babylonjs/core/Shaders/ShadersInclude/lightsFragmentFunctions';
import { afterEach, describe, expect, it } from 'vitest';
import { WholeSpecularPower } from './whole-specular-power';

/** What the engine does with a plugin's `!`-named points: each is a regular expression replaced throughout. */
function inject(code: string, points: { [name: string]: string }): string {
  let out = code;
  for (const [name, replacement] of Object.entries(points)) out = out.replace(new RegExp(name.slice(1), 'g'), replacement);
  return out;
}

describe('WholeSpecularPower', () => {
  let engine: NullEngine | undefined;
  afterEach(() => engine?.dispose());

  function plugin(specularPower?: number): WholeSpecularPower {
    engine = new NullEngine();
    const material = new StandardMaterial('m', new Scene(engine));
    if (specularPower !== undefined) material.specularPower = specularPower;
    return new WholeSpecularPower(material);
  }

  it.each([
    [undefined, 64],
    [24, 24],
    [128, 128],
    [0.5, 1],
    [24.5, 0],
    [200, 0],
  ])('squares out a specular power of %s as %s (0: pow stays)', (specularPower, expected) => {
    const p = plugin(specularPower);
    expect(p.power()).toBe(expected);
    const defines: Record<string, unknown> = {};
    p.prepareDefines(defines as never);
    expect(defines.WHOLE_SPECULAR_POWER).toBe(expected);
  });

  it("replaces every pow of the engine's light functions, declaring its function before them", () => {
    const engineCode = lightsFragmentFunctions.shader;
    const powers = engineCode.match(/specComp=pow\(specComp,max\(1\.,glossiness\)\);/g) ?? [];
    // Hemispheric, point or directional, spot: an engine whose code no longer matches would lose the gain silently.
    expect(powers.length).toBeGreaterThanOrEqual(3);
    const code = inject(engineCode, plugin(64).getCustomCode('fragment')!);
    expect(code.match(/specComp=wholeSpecularPower\(specComp\);/g)).toHaveLength(powers.length);
    // Left for a power that is not whole, behind the define.
    expect(code.match(/#else\nspecComp=pow\(specComp,max\(1\.,glossiness\)\);\n#endif/g)).toHaveLength(powers.length);
    const declared = code.indexOf('float wholeSpecularPower(float x)');
    expect(declared).toBeGreaterThanOrEqual(0);
    expect(declared).toBeLessThan(code.indexOf('specComp=wholeSpecularPower'));
    expect(code.indexOf('struct lightingInfo')).toBeGreaterThan(declared);
  });

  it('changes no vertex code', () => {
    expect(plugin(64).getCustomCode('vertex')).toBeNull();
  });
});
