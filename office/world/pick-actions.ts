import { ActionManager } from '@babylonjs/core/Actions/actionManager';
import { ExecuteCodeAction } from '@babylonjs/core/Actions/directActions';
import type { AbstractMesh } from '@babylonjs/core/Meshes/abstractMesh';
import type { Scene } from '@babylonjs/core/scene';
// Pointer picking needs the ray code registered with the scene.
import '@babylonjs/core/Culling/ray';

function actionsOf(mesh: AbstractMesh): ActionManager {
  mesh.actionManager ??= new ActionManager(mesh.getScene());
  return mesh.actionManager as ActionManager;
}

/** Calls `handler` when the user clicks the mesh; makes the mesh pickable. */
export function onMeshPick(mesh: AbstractMesh, handler: () => void): void {
  mesh.isPickable = true;
  actionsOf(mesh).registerAction(new ExecuteCodeAction(ActionManager.OnPickTrigger, () => handler()));
}

/**
 * Tells the scene when the pointer leaves its canvas. The scene only learns of
 * pointer moves over the canvas, so a pointer that leaves a mesh straight off
 * the canvas would otherwise stay "over" it; this ends that, firing the mesh's
 * pointer-out. Returns a function that stops listening.
 */
export function releasePointerOnLeave(scene: Scene, canvas: HTMLElement): () => void {
  const leave = (event: PointerEvent) => scene.setPointerOverMesh(null, event.pointerId);
  canvas.addEventListener('pointerleave', leave);
  return () => canvas.removeEventListener('pointerleave', leave);
}

/** Calls `handler(true)` when the pointer moves onto the mesh and `handler(false)` when it leaves. */
export function onMeshHover(mesh: AbstractMesh, handler: (hovered: boolean) => void): void {
  mesh.isPickable = true;
  const actions = actionsOf(mesh);
  actions.registerAction(new ExecuteCodeAction(ActionManager.OnPointerOverTrigger, () => handler(true)));
  actions.registerAction(new ExecuteCodeAction(ActionManager.OnPointerOutTrigger, () => handler(false)));
}
