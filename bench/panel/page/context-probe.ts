// Counts WebGL contexts created on this page and how many are still alive
// (not lost). Imported first, before any engine exists.
const contexts: WebGLRenderingContext[] = [];
const original = HTMLCanvasElement.prototype.getContext;

HTMLCanvasElement.prototype.getContext = function (this: HTMLCanvasElement, type: string, ...rest: unknown[]) {
  const context = (original as (...args: unknown[]) => unknown).call(this, type, ...rest);
  if (context && (type === 'webgl' || type === 'webgl2') && !contexts.includes(context as WebGLRenderingContext)) {
    contexts.push(context as WebGLRenderingContext);
  }
  return context;
} as typeof original;

export function liveContexts(): number {
  return contexts.filter((c) => !c.isContextLost()).length;
}

export function createdContexts(): number {
  return contexts.length;
}
