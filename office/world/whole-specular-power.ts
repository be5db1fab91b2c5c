import { MaterialPluginBase } from '@babylonjs/core/Materials/materialPluginBase';
import type { MaterialDefines } from '@babylonjs/core/Materials/materialDefines';
import type { StandardMaterial } from '@babylonjs/core/Materials/standardMaterial';
// Side effect: materials take plugins.
import '@babylonjs/core/Materials/materialPluginManager';
import { ShaderLanguage } from '@babylonjs/core/Materials/shaderLanguage';
import { specularPowerFunction } from './pixel-lit-material';

/** The highest whole power taken by repeated squaring; beyond it the engine's `pow` stays. */
const HIGHEST = 128;

/**
 * Has a standard material raise its highlights to a whole specular power
 * (the engine's default is 64) by repeated squaring instead of `pow`: the
 * same values to a float's last bits, at a few multiplications a light
 * instead of a logarithm and an exponential on every pixel, which software
 * rendering pays for across every lit surface. A power that is not whole, or
 * above 128, keeps `pow`.
 */
export class WholeSpecularPower extends MaterialPluginBase {
  constructor(material: StandardMaterial) {
    super(material, 'WholeSpecularPower', 200, { WHOLE_SPECULAR_POWER: 0 });
    this._enable(true);
  }

  /** The power squared out for this material, or 0 when `pow` stays. */
  power(): number {
    // Read from the base's material: the engine asks for the code while the plugin is being made.
    const power = Math.max(1, (this._material as StandardMaterial).specularPower);
    return Number.isInteger(power) && power <= HIGHEST ? power : 0;
  }

  override isCompatible(shaderLanguage: ShaderLanguage): boolean {
    return shaderLanguage === ShaderLanguage.GLSL;
  }

  override prepareDefines(defines: MaterialDefines): void {
    // The power is part of the shader's key: materials of another power get their own shader.
    defines['WHOLE_SPECULAR_POWER'] = this.power();
  }

  override getClassName(): string {
    return 'WholeSpecularPower';
  }

  override getCustomCode(shaderType: string): { [pointName: string]: string } | null {
    if (shaderType !== 'fragment') return null;
    const power = this.power();
    const whole = power > 0 ? specularPowerFunction(power).replace('float specularPower(float x)', 'float wholeSpecularPower(float x)') : '';
    return {
      // Declared before the light functions that use it.
      '!struct lightingInfo': `\n#if WHOLE_SPECULAR_POWER > 0\n${whole}\n#endif\nstruct lightingInfo`,
      '!specComp=pow\\(specComp,max\\(1\\.,glossiness\\)\\);': `\n#if WHOLE_SPECULAR_POWER > 0\nspecComp=wholeSpecularPower(specComp);\n#else\nspecComp=pow(specComp,max(1.,glossiness));\n#endif\n`,
    };
  }
}
