import { HemisphericLight } from '@babylonjs/core/Lights/hemisphericLight';
import type { Light } from '@babylonjs/core/Lights/light';
import { PointLight } from '@babylonjs/core/Lights/pointLight';
import { ShaderMaterial } from '@babylonjs/core/Materials/shaderMaterial';
import { Color3 } from '@babylonjs/core/Maths/math.color';
import type { Scene } from '@babylonjs/core/scene';

/** Lights of each kind the shader takes; the office has one of each (sky and key). */
export const MAX_LIGHTS_PER_KIND = 4;

/**
 * GLSL `float specularPower(float x)`: `x` to the highlight's power, at least
 * 1 as the engine takes it. A whole power up to 128 is taken by repeated
 * squaring, a few multiplications where `pow` costs a logarithm and an
 * exponential on every pixel in software rendering.
 */
export function specularPowerFunction(power: number): string {
  const exponent = Math.max(1, power);
  if (!Number.isInteger(exponent) || exponent > 128) return `float specularPower(float x) {\n  return pow(x, ${exponent.toFixed(6)});\n}`;
  const lines = ['float p1 = x;'];
  const factors: string[] = [];
  for (let bit = 1; bit <= exponent; bit *= 2) {
    if (bit > 1) lines.push(`float p${bit} = p${bit / 2} * p${bit / 2};`);
    if (exponent & bit) factors.push(`p${bit}`);
  }
  return `float specularPower(float x) {\n  ${lines.join('\n  ')}\n  return ${factors.join(' * ')};\n}`;
}

/** `#if`-guarded copies of `body` for light slots 0 to MAX-1, `$i` standing for the slot. */
function perLight(count: string, body: string): string {
  return Array.from({ length: MAX_LIGHTS_PER_KIND }, (_, i) => `#if ${count} > ${i}\n${body.replaceAll('$i', String(i))}\n#endif`).join('\n');
}

// The engine's standard lighting (hemispheric and point lights, Blinn-Phong
// specular) computed per pixel, as the engine's own material computes it, in
// a shader made for the scene's lights: each light is written out, with no
// loop and no branch on its kind, which software rendering would pay for on
// every pixel (it runs both sides of a branch and every turn of a loop).
const VERTEX = `
precision highp float;
attribute vec3 position;
attribute vec3 normal;
uniform mat4 world;
uniform mat4 viewProjection;
varying vec3 vPosition;
varying vec3 vNormal;

void main(void) {
  vec4 worldPos = world * vec4(position, 1.0);
  vPosition = worldPos.xyz;
  vNormal = vec3(world * vec4(normal, 0.0));
  gl_Position = viewProjection * worldPos;
}
`;

const fragmentSource = (power: number) => `
precision highp float;
uniform vec3 cameraPosition;
uniform vec3 diffuseColor;
uniform vec3 specularColor;
${specularPowerFunction(power)}
#if HEMI_LIGHTS > 0
uniform vec3 hemiDirection[HEMI_LIGHTS];
uniform vec3 hemiSky[HEMI_LIGHTS];
uniform vec3 hemiGround[HEMI_LIGHTS];
uniform vec3 hemiSpecular[HEMI_LIGHTS];
#endif
#if POINT_LIGHTS > 0
uniform vec3 pointPosition[POINT_LIGHTS];
uniform vec3 pointDiffuse[POINT_LIGHTS];
uniform vec3 pointSpecular[POINT_LIGHTS];
uniform float pointInverseRange[POINT_LIGHTS];
#endif
varying vec3 vPosition;
varying vec3 vNormal;

void main(void) {
  vec3 n = normalize(vNormal);
  vec3 viewDir = normalize(cameraPosition - vPosition);
  vec3 diffuse = vec3(0.0);
  vec3 specular = vec3(0.0);
  vec3 toLight;
  float attenuation;
  float squared;
  float inverse;
  ${perLight(
    'HEMI_LIGHTS',
    `  // Hemispheric: sky and ground colours blended by the normal's tilt.
  toLight = hemiDirection[$i];
  diffuse += mix(hemiGround[$i], hemiSky[$i], dot(n, toLight) * 0.5 + 0.5);
  specular += specularPower(max(0.0, dot(n, normalize(viewDir + toLight)))) * hemiSpecular[$i];`,
  )}
  ${perLight(
    'POINT_LIGHTS',
    `  toLight = pointPosition[$i] - vPosition;
  squared = dot(toLight, toLight);
  inverse = inversesqrt(squared);
  toLight *= inverse;
  attenuation = max(0.0, 1.0 - squared * inverse * pointInverseRange[$i]);
  diffuse += max(0.0, dot(n, toLight)) * pointDiffuse[$i] * attenuation;
  specular += specularPower(max(0.0, dot(n, normalize(viewDir + toLight)))) * pointSpecular[$i] * attenuation;`,
  )}
  gl_FragColor = vec4(max(clamp(diffuse * diffuseColor, 0.0, 1.0) + specular * specularColor, 0.0), 1.0);
}
`;

export interface PixelLitOptions {
  diffuseHex: string;
  /** The engine's standard defaults: a white highlight of power 64. */
  specular?: Color3;
  specularPower?: number;
}

/** The scene's lights this material follows, each kind in the scene's order. */
export function litBy(scene: Scene): { hemispheric: HemisphericLight[]; point: PointLight[] } {
  const enabled = (light: Light) => light.isEnabled();
  return {
    hemispheric: scene.lights.filter((l): l is HemisphericLight => l instanceof HemisphericLight && enabled(l)).slice(0, MAX_LIGHTS_PER_KIND),
    point: scene.lights.filter((l): l is PointLight => l instanceof PointLight && enabled(l)).slice(0, MAX_LIGHTS_PER_KIND),
  };
}

const flat = (colors: Color3[]) => colors.flatMap((c) => c.asArray());

/**
 * A material that looks like the office's standard surfaces under the
 * scene's hemispheric and point lights, at a lower cost per pixel in software
 * rendering. Meant for a large surface (the floor), which covers more of the
 * screen than the rest of the room together. The scene's lights are read
 * before every frame, so a light that is added, removed, turned off or
 * changed is followed (a new set of lights compiles the shader again); other
 * light kinds are ignored.
 */
export function createPixelLitMaterial(scene: Scene, name: string, options: PixelLitOptions): ShaderMaterial {
  const material = new ShaderMaterial(
    name,
    scene,
    { vertexSource: VERTEX, fragmentSource: fragmentSource(options.specularPower ?? 64) },
    {
      attributes: ['position', 'normal'],
      uniforms: [
        'world', 'viewProjection', 'cameraPosition', 'diffuseColor', 'specularColor',
        'hemiDirection', 'hemiSky', 'hemiGround', 'hemiSpecular',
        'pointPosition', 'pointDiffuse', 'pointSpecular', 'pointInverseRange',
      ],
      defines: ['HEMI_LIGHTS 0', 'POINT_LIGHTS 0'],
    },
  );
  material.setColor3('diffuseColor', Color3.FromHexString(options.diffuseHex));
  material.setColor3('specularColor', options.specular ?? Color3.White());

  // The shader is made for the number of lights of each kind: set before the frame picks its shader.
  let counts = '';
  const follow = scene.onBeforeRenderObservable.add(() => {
    const { hemispheric, point } = litBy(scene);
    const now = `${hemispheric.length}/${point.length}`;
    if (now === counts) return;
    counts = now;
    material.setDefine('HEMI_LIGHTS', String(hemispheric.length));
    material.setDefine('POINT_LIGHTS', String(point.length));
  });
  material.onDisposeObservable.add(() => scene.onBeforeRenderObservable.remove(follow));

  material.onBindObservable.add(() => {
    const effect = material.getEffect();
    if (!effect) return;
    const { hemispheric, point } = litBy(scene);
    // Only the slots this shader was made with: the one for a new set of lights may still be compiling.
    const slots = (define: string) => Number(effect.defines.match(new RegExp(`#define ${define} (\\d+)`))?.[1] ?? 0);
    const hemi = hemispheric.slice(0, slots('HEMI_LIGHTS'));
    const points = point.slice(0, slots('POINT_LIGHTS'));
    if (hemi.length > 0) {
      effect.setArray3('hemiDirection', hemi.flatMap((l) => l.direction.normalizeToNew().asArray()));
      effect.setArray3('hemiSky', flat(hemi.map((l) => l.diffuse.scale(l.intensity))));
      effect.setArray3('hemiGround', flat(hemi.map((l) => l.groundColor.scale(l.intensity))));
      effect.setArray3('hemiSpecular', flat(hemi.map((l) => l.specular.scale(l.intensity))));
    }
    if (points.length > 0) {
      effect.setArray3('pointPosition', points.flatMap((l) => l.getAbsolutePosition().asArray()));
      effect.setArray3('pointDiffuse', flat(points.map((l) => l.diffuse.scale(l.intensity))));
      effect.setArray3('pointSpecular', flat(points.map((l) => l.specular.scale(l.intensity))));
      // A light given no range reaches as far as a float goes: its inverse is 0 in the shader, no falloff.
      effect.setFloatArray('pointInverseRange', points.map((l) => 1 / l.range));
    }
  });
  return material;
}
