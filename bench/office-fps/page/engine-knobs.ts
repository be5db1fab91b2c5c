// Bench-only knob that must act before the office makes its engine, so it is
// imported first: `msaa=off` gives every WebGL canvas on the page a drawing
// buffer without multisampling, to weigh what multisampling costs.
const params = new URLSearchParams(location.search);

if (params.get('msaa') === 'off') {
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (this: HTMLCanvasElement, kind: string, options?: object) {
    const asked = kind === 'webgl' || kind === 'webgl2' ? { ...options, antialias: false } : options;
    return getContext.call(this, kind as '2d', asked as CanvasRenderingContext2DSettings);
  } as typeof HTMLCanvasElement.prototype.getContext;
}

export {};
