/** Every capability the office knows, in the order the Codex adapter declares them. */
export const CAPABILITIES = [
  'web.search',
  'analysis.synthesize',
  'code.read',
  'code.write',
  'code.test',
  'repo.inspect',
  'repo.modify',
  'system.inspect',
  'software.audit',
  'workstation.diagnose',
  'workstation.repair',
  'connector.test',
  'content.create',
  'email.send',
  'calendar.manage',
  'design.create',
  'design.review',
  'ui.design',
  'image.generate',
  'image.edit',
  'asset.prepare',
  'brand.apply',
  'mockup.create',
  'project.create',
  'project.plan',
  'project.review',
  'task.create',
  'task.assign',
  'task.sequence',
  'task.decompose',
  'worker.assign',
  'status.summarize',
  'blocker.detect',
  'schedule.inspect',
  'loop.create',
  'loop.run',
  'loop.manage',
  'workflow.design',
  'automation.design',
] as const;

export type Capability = (typeof CAPABILITIES)[number];

export function isCapability(value: unknown): value is Capability {
  return typeof value === 'string' && (CAPABILITIES as readonly string[]).includes(value);
}

/**
 * Capabilities whose work produces or changes files in the workspace: a task
 * needing one of these may write there. Reading, reviewing, inspecting,
 * verifying, testing, coordinating and sending are not in the list, and
 * neither is any capability the office does not know.
 */
export const WRITING_CAPABILITIES: readonly Capability[] = [
  'code.write',
  'repo.modify',
  'workstation.repair',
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
];

const writing = new Set<string>(WRITING_CAPABILITIES);

export function capabilityWrites(capability: string | undefined): boolean {
  return capability !== undefined && writing.has(capability);
}
