import { Engine } from '@babylonjs/core/Engines/engine';
import { Scene } from '@babylonjs/core/scene';
import { ArcRotateCamera } from '@babylonjs/core/Cameras/arcRotateCamera';
import { HemisphericLight } from '@babylonjs/core/Lights/hemisphericLight';
import { Color3, Color4 } from '@babylonjs/core/Maths/math.color';
import { Vector3 } from '@babylonjs/core/Maths/math.vector';
import { StandardMaterial } from '@babylonjs/core/Materials/standardMaterial';
import { CreateBox } from '@babylonjs/core/Meshes/Builders/boxBuilder';
import { CreateCylinder } from '@babylonjs/core/Meshes/Builders/cylinderBuilder';
import '@babylonjs/core/Cameras/Inputs/arcRotateCameraPointersInput';
import '@babylonjs/core/Cameras/Inputs/arcRotateCameraMouseWheelInput';
import type { FaceAppearance, WorkerStatus, WorkstationRecord } from '../core/types';
import { WorkerFigure } from './worker-figure';
import type { LivePreview } from '../core/ports/live-preview';
import { drawOnInput, OnDemandRenderLoop } from './on-demand-render-loop';

export interface PreviewWorker {
  name: string;
  subtitle: string;
  color: string;
  status: () => WorkerStatus;
  activity: () => string | undefined;
  avatar?: string;
  appearance?: FaceAppearance;
  /** The agent creator's preview zooms out a little less and is lit a little brighter. */
  upperRadius?: number;
  lightIntensity?: number;
}

function previewEngine(canvas: HTMLCanvasElement): { engine: Engine; scene: Scene } {
  // Losing the context on dispose frees it at once: the browser caps live contexts
  // and would otherwise drop the oldest one, the office's own.
  const engine = new Engine(canvas, true, {
    preserveDrawingBuffer: true,
    stencil: true,
    alpha: true,
    loseContextOnDispose: true,
  });
  const scene = new Scene(engine);
  scene.clearColor = new Color4(0, 0, 0, 0);
  return { engine, scene };
}

export function buildWorkerPreview(canvas: HTMLCanvasElement, worker: PreviewWorker): LivePreview {
  const { engine, scene } = previewEngine(canvas);
  const camera = new ArcRotateCamera('preview-camera', -Math.PI / 2, 1.25, 5.1, new Vector3(0, 1.45, 0), scene);
  camera.lowerRadiusLimit = 3.8;
  camera.upperRadiusLimit = worker.upperRadius ?? 6.5;
  camera.lowerBetaLimit = 0.75;
  camera.upperBetaLimit = 1.55;
  camera.wheelPrecision = 60;
  camera.attachControl(canvas, true);
  const light = new HemisphericLight('preview-light', new Vector3(-0.4, 1, -0.6), scene);
  light.intensity = worker.lightIntensity ?? 1.35;
  // The office's own figure; picking it in the preview does nothing.
  const figure = new WorkerFigure({
    scene,
    displayName: worker.name,
    subtitle: worker.subtitle,
    color: worker.color,
    onPick: () => {},
  });
  const refresh = () => {
    figure.updateStatus(worker.status());
    figure.setTask(worker.activity() ?? null);
  };
  figure.setSelected(true);
  if (worker.avatar) figure.setFaceOverlay(worker.avatar);
  if (worker.appearance) figure.setFaceOverlayTransform(worker.appearance);
  refresh();
  return onDemand(canvas, engine, scene, { update: refresh, dispose: () => figure.dispose() });
}

function material(scene: Scene, name: string, diffuse: string, emissive?: string): StandardMaterial {
  const m = new StandardMaterial(name, scene);
  m.diffuseColor = Color3.FromHexString(diffuse);
  if (emissive) m.emissiveColor = Color3.FromHexString(emissive);
  m.specularColor = new Color3(0.08, 0.08, 0.08);
  return m;
}

/** The furniture of one workstation: a round table for meetings, a desk with a monitor otherwise. */
export function buildWorkstationMeshes(scene: Scene, type: string): void {
  const wood = material(scene, 'preview-wood', '#704D38');
  wood.roughness = 0.75;
  if (type === 'meeting') {
    const top = CreateCylinder('preview-table-top', { diameter: 3.2, height: 0.16, tessellation: 32 }, scene);
    top.position.y = 0.9;
    top.material = wood;
    const leg = CreateCylinder('preview-table-leg', { diameter: 0.55, height: 0.9, tessellation: 20 }, scene);
    leg.position.y = 0.45;
    leg.material = wood;
    return;
  }
  const screen = material(scene, 'preview-screen', '#82D8D1', '#174F58');
  const top = CreateBox('preview-desk-top', { width: 3.25, height: 0.16, depth: 1.35 }, scene);
  top.position.y = 0.9;
  top.material = wood;
  for (const x of [-1.3, 1.3]) {
    const leg = CreateBox(`preview-desk-leg-${x}`, { width: 0.13, height: 0.9, depth: 1 }, scene);
    leg.position.set(x, 0.45, 0);
    leg.material = wood;
  }
  const monitor = CreateBox('preview-monitor', { width: 1.3, height: 0.8, depth: 0.1 }, scene);
  monitor.position.set(0, 1.48, 0);
  monitor.material = screen;
  if (type === 'design') {
    monitor.scaling.x = 1.22;
    const tablet = CreateBox('preview-tablet', { width: 1.05, height: 0.05, depth: 0.72 }, scene);
    tablet.position.set(0.85, 1.02, 0);
    tablet.rotation.z = -0.08;
    tablet.material = material(scene, 'preview-tablet-material', '#C65ADB');
  }
}

export function workstationCameraRadius(type: string): number {
  return type === 'meeting' ? 6 : 5.3;
}

export function buildWorkstationPreview(canvas: HTMLCanvasElement, workstation: WorkstationRecord): LivePreview {
  const { engine, scene } = previewEngine(canvas);
  const camera = new ArcRotateCamera(
    'preview-camera',
    -Math.PI / 2,
    1.18,
    workstationCameraRadius(workstation.type),
    new Vector3(0, 0.8, 0),
    scene,
  );
  camera.lowerRadiusLimit = 3.7;
  camera.upperRadiusLimit = 7;
  camera.wheelPrecision = 60;
  camera.attachControl(canvas, true);
  const light = new HemisphericLight('preview-light', new Vector3(-0.4, 1, -0.6), scene);
  light.intensity = 1.4;
  buildWorkstationMeshes(scene, workstation.type);
  return onDemand(canvas, engine, scene);
}

export interface OfficePreviewContent {
  workstations: readonly WorkstationRecord[];
  /** Workers that have a definition: the others stay out of the picture. */
  workers: readonly { name: string; subtitle: string; color: string; position: { x: number; y: number; z: number } }[];
}

/** The hub's small picture of the whole office: floor, furniture and the workers at their start places. */
export function buildOfficePreview(canvas: HTMLCanvasElement, content: OfficePreviewContent): LivePreview {
  const { engine, scene } = previewEngine(canvas);
  const camera = new ArcRotateCamera('office-hub-camera', -Math.PI / 2.15, 1.05, 24, Vector3.Zero(), scene);
  camera.lowerRadiusLimit = 16;
  camera.upperRadiusLimit = 30;
  camera.wheelPrecision = 30;
  camera.attachControl(canvas, true);
  const light = new HemisphericLight('office-hub-light', new Vector3(-0.4, 1, -0.5), scene);
  light.intensity = 1.35;
  const floor = CreateBox('office-hub-floor', { width: 17, height: 0.2, depth: 13 }, scene);
  floor.position.y = -0.12;
  floor.material = material(scene, 'office-hub-floor-material', '#9C8978');
  const wood = material(scene, 'office-hub-wood', '#654B37');
  for (const w of content.workstations) {
    const mesh =
      w.type === 'meeting'
        ? CreateCylinder(`office-hub-ws-${w.id}`, { diameter: 3.2, height: 0.15, tessellation: 20 }, scene)
        : CreateBox(`office-hub-ws-${w.id}`, { width: 3.25, height: 0.16, depth: 1.35 }, scene);
    mesh.position.set(w.position.x, w.position.y + 0.9, w.position.z);
    mesh.material = wood;
  }
  const figures = content.workers.map((w) => {
    const figure = new WorkerFigure({ scene, displayName: w.name, subtitle: w.subtitle, color: w.color, onPick: () => {} });
    figure.setPosition(w.position);
    return figure;
  });
  return onDemand(canvas, engine, scene, { dispose: () => figures.forEach((f) => f.dispose()) });
}

/**
 * A preview drawn on demand, as the office is: when its picture changes
 * (the user turns its camera, the canvas changes size, what it shows is
 * updated), never while it stands still or out of view. A second
 * software-rendered scene drawing every frame would take its frames from the
 * office (and from a recording of it).
 */
function onDemand(
  canvas: HTMLCanvasElement,
  engine: Engine,
  scene: Scene,
  extra: { update?: () => void; dispose?: () => void } = {},
): LivePreview {
  const loop = new OnDemandRenderLoop({ engine, scene, canDraw: () => canvas.clientWidth > 0 && canvas.clientHeight > 0 });
  const stopInput = drawOnInput(loop, canvas);
  loop.start();
  const ResizeObserverCtor = canvas.ownerDocument.defaultView?.ResizeObserver;
  const resize = () => {
    engine.resize();
    loop.request();
  };
  const observer = ResizeObserverCtor ? new ResizeObserverCtor(resize) : undefined;
  observer?.observe(canvas);
  return {
    update: () => {
      extra.update?.();
      loop.request();
    },
    resize,
    dispose: () => {
      observer?.disconnect();
      stopInput();
      loop.dispose();
      extra.dispose?.();
      scene.dispose();
      engine.dispose();
    },
  };
}

/** The workstation creator's picture: the chosen furniture in the chosen surface colour. */
export function buildWorkstationCreatorPreview(canvas: HTMLCanvasElement, templateId: string, color: string): LivePreview {
  const { engine, scene } = previewEngine(canvas);
  const camera = new ArcRotateCamera('station-creator-camera', -Math.PI / 2, 1.18, 5.5, new Vector3(0, 0.8, 0), scene);
  camera.lowerRadiusLimit = 3.8;
  camera.upperRadiusLimit = 7;
  camera.wheelPrecision = 60;
  camera.attachControl(canvas, true);
  const light = new HemisphericLight('station-creator-light', new Vector3(-0.4, 1, -0.6), scene);
  light.intensity = 1.4;
  // The colour picker always gives #rrggbb; anything else falls back to the desk's default wood.
  const surface = material(scene, 'station-creator-surface', /^#[0-9a-f]{6}$/i.test(color) ? color : '#5C4433');
  if (templateId === 'meeting') {
    const top = CreateCylinder('station-creator-table-top', { diameter: 3.2, height: 0.16, tessellation: 32 }, scene);
    top.position.y = 0.9;
    const leg = CreateCylinder('station-creator-table-leg', { diameter: 0.55, height: 0.9 }, scene);
    leg.position.y = 0.45;
    top.material = leg.material = surface;
  } else {
    const top = CreateBox('station-creator-desk-top', { width: 3.25, height: 0.16, depth: 1.35 }, scene);
    top.position.y = 0.9;
    top.material = surface;
    for (const x of [-1.3, 1.3]) {
      const leg = CreateBox(`station-creator-desk-leg-${x}`, { width: 0.13, height: 0.9, depth: 1 }, scene);
      leg.position.set(x, 0.45, 0);
      leg.material = surface;
    }
    const screen = CreateBox('station-creator-screen', { width: 1.25, height: 0.78, depth: 0.09 }, scene);
    screen.position.set(0, 1.48, 0);
    screen.material = material(scene, 'station-creator-screen-material', '#5DB9A8', '#245F5B');
  }
  return onDemand(canvas, engine, scene);
}
