import { HemisphericLight } from '@babylonjs/core/Lights/hemisphericLight';
import { PointLight } from '@babylonjs/core/Lights/pointLight';
import { ShaderMaterial } from '@babylonjs/core/Materials/shaderMaterial';
import { Color3 } from '@babylonjs/core/Maths/math.color';
import type { Scene } from '@babylonjs/core/scene';

/** Lights the shader takes; the office has two (sky and key). */
const MAX_LIGHTS = 4;
/** A point light's range beyond this means "no falloff", as the engine's own shader computes it. */
const FAR_RANGE = 1e30;

// The engine's standard lighting (hemispheric and point lights, Blinn-Phong
// specular) computed once per vertex instead of once per pixel. The results
// match the per-pixel form wherever the lighting changes slowly across a
// triangle, so the surface must be finely enough subdivided for its highlights.
const VERTEX = `
precision highp float;
attribute vec3 position;
attribute vec3 normal;
uniform mat4 world;
uniform mat4 viewProjection;
uniform vec3 cameraPosition;
uniform vec3 diffuseColor;
uniform vec3 specularColor;
uniform float glossiness;
uniform int lightCount;
uniform vec4 lightData[${MAX_LIGHTS}];
uniform vec3 lightDiffuse[${MAX_LIGHTS}];
uniform vec3 lightSpecular[${MAX_LIGHTS}];
uniform vec3 lightGround[${MAX_LIGHTS}];
uniform float lightRange[${MAX_LIGHTS}];
varying vec3 vColor;

void main(void) {
  vec4 worldPos = world * vec4(position, 1.0);
  vec3 n = normalize(vec3(world * vec4(normal, 0.0)));
  vec3 viewDir = normalize(cameraPosition - worldPos.xyz);
  vec3 diffuse = vec3(0.0);
  vec3 specular = vec3(0.0);
  for (int i = 0; i < ${MAX_LIGHTS}; i++) {
    if (i >= lightCount) break;
    vec3 toLight;
    float attenuation = 1.0;
    if (lightData[i].w > 0.5) {
      // Hemispheric: sky and ground colours blended by the normal's tilt.
      toLight = lightData[i].xyz;
      diffuse += mix(lightGround[i], lightDiffuse[i], dot(n, toLight) * 0.5 + 0.5);
    } else {
      vec3 offset = lightData[i].xyz - worldPos.xyz;
      attenuation = max(0.0, 1.0 - length(offset) / lightRange[i]);
      toLight = normalize(offset);
      diffuse += max(0.0, dot(n, toLight)) * lightDiffuse[i] * attenuation;
    }
    float facing = max(0.0, dot(n, normalize(viewDir + toLight)));
    specular += pow(facing, max(1.0, glossiness)) * lightSpecular[i] * attenuation;
  }
  vColor = max(clamp(diffuse * diffuseColor, 0.0, 1.0) + specular * specularColor, 0.0);
  gl_Position = viewProjection * worldPos;
}
`;

const FRAGMENT = `
precision highp float;
varying vec3 vColor;
void main(void) {
  gl_FragColor = vec4(vColor, 1.0);
}
`;

export interface VertexLitOptions {
  diffuseHex: string;
  /** The engine's standard defaults: a white highlight of power 64. */
  specular?: Color3;
  specularPower?: number;
}

/**
 * A material that looks like the office's standard surfaces under the
 * scene's hemispheric and point lights, at the cost of an unlit one per
 * pixel. Meant for a large, finely subdivided surface (the floor), whose
 * per-pixel lighting in software rendering costs more than the rest of the
 * room together. The scene's lights are read on every bind, so a light that
 * changes is followed; other light kinds are ignored.
 */
export function createVertexLitMaterial(scene: Scene, name: string, options: VertexLitOptions): ShaderMaterial {
  const material = new ShaderMaterial(
    name,
    scene,
    { vertexSource: VERTEX, fragmentSource: FRAGMENT },
    {
      attributes: ['position', 'normal'],
      uniforms: [
        'world', 'viewProjection', 'cameraPosition', 'diffuseColor', 'specularColor', 'glossiness',
        'lightCount', 'lightData', 'lightDiffuse', 'lightSpecular', 'lightGround', 'lightRange',
      ],
    },
  );
  material.setColor3('diffuseColor', Color3.FromHexString(options.diffuseHex));
  material.setColor3('specularColor', options.specular ?? Color3.White());
  material.setFloat('glossiness', options.specularPower ?? 64);
  material.onBindObservable.add(() => {
    const effect = material.getEffect();
    if (!effect) return;
    const lights = scene.lights
      .filter((light) => light.isEnabled() && (light instanceof HemisphericLight || light instanceof PointLight))
      .slice(0, MAX_LIGHTS);
    const data: number[] = [];
    const diffuse: number[] = [];
    const specular: number[] = [];
    const ground: number[] = [];
    const range: number[] = [];
    for (const light of lights) {
      const scale = light.intensity;
      diffuse.push(...light.diffuse.scale(scale).asArray());
      specular.push(...light.specular.scale(scale).asArray());
      if (light instanceof HemisphericLight) {
        const dir = light.direction.normalizeToNew();
        data.push(dir.x, dir.y, dir.z, 1);
        ground.push(...light.groundColor.scale(scale).asArray());
        range.push(FAR_RANGE);
      } else {
        const at = (light as PointLight).getAbsolutePosition();
        data.push(at.x, at.y, at.z, 0);
        ground.push(0, 0, 0);
        range.push(Math.min(light.range, FAR_RANGE));
      }
    }
    // Unused slots must still be filled: the arrays are uploaded whole.
    for (let i = lights.length; i < MAX_LIGHTS; i++) {
      data.push(0, 0, 0, 0);
      diffuse.push(0, 0, 0);
      specular.push(0, 0, 0);
      ground.push(0, 0, 0);
      range.push(FAR_RANGE);
    }
    effect.setInt('lightCount', lights.length);
    effect.setArray4('lightData', data);
    effect.setArray3('lightDiffuse', diffuse);
    effect.setArray3('lightSpecular', specular);
    effect.setArray3('lightGround', ground);
    effect.setFloatArray('lightRange', range);
  });
  return material;
}
