// The office bench page with the studio's knobs: `studio=open` opens the Studio
// tab with Alex selected (the move gizmo on him), `studio=closed` leaves it
// closed again; both place the same 20 library objects first. Counts the
// page's live WebGL contexts and times model imports.

// Counted before the office starts, so every context the page ever makes is seen.
const contexts: (WebGLRenderingContext | WebGL2RenderingContext)[] = [];
const getContext = HTMLCanvasElement.prototype.getContext;
HTMLCanvasElement.prototype.getContext = function (this: HTMLCanvasElement, kind: string, options?: unknown) {
  const context = getContext.call(this, kind as '2d', options as CanvasRenderingContext2DSettings);
  if (context && (kind === 'webgl' || kind === 'webgl2') && !contexts.includes(context as never)) contexts.push(context as never);
  return context;
} as typeof HTMLCanvasElement.prototype.getContext;

const { app } = await import('../../office-fps/page/bench-office');

const KINDS = ['plant', 'cabinet', 'lamp', 'sofa', 'divider'];
const params = new URLSearchParams(location.search);
const mode = params.get('studio');

function liveContexts(): number {
  return contexts.filter((c) => !c.isContextLost()).length;
}

async function prepare(): Promise<void> {
  if (!mode) return;
  const studio = await app.studio.load();
  app.studio.open();
  for (let i = 0; i < 20; i++) {
    studio.place(KINDS[i % KINDS.length]);
  }
  // Spread the objects over the floor, five to a row.
  let i = 0;
  for (const node of app.scene.transformNodes.filter((n) => n.name.startsWith('studio-asset-'))) {
    node.position.set(-6 + (i % 5) * 3, 0, -4 + Math.floor(i / 5) * 2.5);
    i++;
  }
  if (mode === 'open') {
    (document.querySelector('[data-hub-tab="studio"]') as HTMLElement | null)?.click();
    studio.select('worker:alex');
    leaveOut(studio, (params.get('without') ?? '').split(',').filter(Boolean));
  } else {
    app.studio.close();
  }
}

/**
 * Takes one part of the open studio's drawing away, to see what it costs:
 * `grid`, `edges` (the selection's edge lines), `glow` (its highlight layer),
 * `gizmo` (nothing in the utility layers), `clear` (the gizmo layer drawn
 * without clearing depth first), `layers` (the utility layers not
 * drawn at all), `covers` (the glow map drawing every mesh on screen again,
 * not only the glowing ones and what can cover them).
 */
function leaveOut(studio: object, parts: string[]): void {
  const inside = studio as unknown as {
    gizmos: {
      attachToNode(node: null): void;
      utilityLayer: { shouldRender: boolean; utilityLayerScene: { autoClearDepthAndStencil: boolean } };
      keepDepthUtilityLayer: { shouldRender: boolean };
    };
    toggle(name: 'grid'): void;
  };
  if (parts.includes('grid')) inside.toggle('grid');
  if (parts.includes('edges')) for (const mesh of app.scene.meshes) mesh.disableEdgesRendering();
  if (parts.includes('glow')) for (const layer of app.scene.effectLayers) if (layer.name === 'office-studio-selection') layer.isEnabled = false;
  if (parts.includes('covers')) for (const layer of app.scene.effectLayers) if (layer.name === 'office-studio-selection') layer.mainTexture.getCustomRenderList = null;
  if (parts.includes('gizmo')) inside.gizmos.attachToNode(null);
  if (parts.includes('clear')) inside.gizmos.utilityLayer.utilityLayerScene.autoClearDepthAndStencil = false;
  if (parts.includes('layers')) {
    inside.gizmos.utilityLayer.shouldRender = false;
    inside.gizmos.keepDepthUtilityLayer.shouldRender = false;
  }
}

const ready = prepare();

Object.assign((window as unknown as { officeStudioBench: object }), {
  officeStudioBench: {
    ready: () => ready.then(() => true),
    liveContexts,
    /** Milliseconds from the file's bytes to the model placed and selected in the office. */
    async importOnce(bytes: number[] | Uint8Array): Promise<number> {
      const data = new Uint8Array(bytes).buffer;
      const studio = await app.studio.load();
      const started = performance.now();
      await studio.importModel({ name: 'bench.glb', size: data.byteLength, read: async () => data });
      const took = performance.now() - started;
      studio.deleteSelection();
      return took;
    },
    /** Live WebGL contexts sampled every frame while the studio's first thumbnail pass runs. */
    async contextsDuringThumbnails(): Promise<{ max: number; samples: number; pictures: number }> {
      let max = liveContexts();
      let samples = 0;
      const started = performance.now();
      (document.querySelector('[data-hub-tab="studio"]') as HTMLElement | null)?.click();
      app.studio.open();
      const pictures = () => document.querySelectorAll('[data-studio-objects] img, [data-studio-library] img').length;
      while (performance.now() - started < 60_000) {
        await new Promise(requestAnimationFrame);
        max = Math.max(max, liveContexts());
        samples++;
        const cards = document.querySelectorAll('[data-studio-objects] .studio-card, [data-studio-library] .studio-card').length;
        if (cards > 0 && pictures() >= cards) break;
      }
      return { max, samples, pictures: pictures() };
    },
  },
});
