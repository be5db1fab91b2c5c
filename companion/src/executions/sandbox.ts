export type SandboxMode = 'read-only' | 'workspace-write';

/**
 * Capabilities whose work produces or changes files in the workspace. Work
 * that reads, reviews, inspects or verifies runs read-only, and so does any
 * capability we do not know.
 */
const WRITING = new Set([
  'code.write',
  'repo.modify',
  'content.create',
  'design.create',
  'ui.design',
  'image.generate',
  'image.edit',
  'asset.prepare',
  'brand.apply',
  'mockup.create',
  'project.create',
  'project.plan',
  'task.create',
  'loop.create',
  'workflow.design',
  'automation.design',
  'workstation.repair',
]);

export function sandboxFor(capability: string | undefined): SandboxMode {
  return capability && WRITING.has(capability) ? 'workspace-write' : 'read-only';
}
