import { z } from 'zod';
import type { McpServer } from '@modelcontextprotocol/sdk/server/mcp.js';
import type { ManagedOfficeState, OfficeCommandApplied, OfficeCommandPlan, OfficeUndoReply } from '@tellaro/protocol/office-commands';
import { BUILTIN_OFFICE_WORKERS } from '@tellaro/protocol/office-workers';
import { BUILTIN_OFFICE_WORKSTATIONS } from '@tellaro/protocol/office-workstations';
import { ROUTES } from '@tellaro/protocol/paths';
import type { CompanionClient } from './companion-client.js';
import { TOOL_CATALOGUE } from '../tools/catalogue.js';

const text = (value: string) => ({ content: [{ type: 'text' as const, text: value }] });

// Listed here rather than imported, so the script carries no schema code (see CompanionClient).
const ACTIONS = ['worker.create', 'worker.update', 'workstation.create', 'worker.assign', 'tool.assign', 'office.update'] as const;

const PLAN_HELP = [
  'Actions and their parameters:',
  '- worker.create: id (lower-case handle, a-z 0-9 -), name, role (researcher, developer, content, designer or project), purpose?, color? (#RRGGBB), aliases?',
  // The office applies only a name and aliases to a worker it already has.
  '- worker.update: id, and name and/or aliases',
  '- workstation.create: id, name, type (for example research, development, content, design, project), purpose?, color?',
  '- worker.assign: workerId, workstationId',
  `- tool.assign: toolId (one of ${TOOL_CATALOGUE.map((tool) => tool.id).join(', ')}), workerId, workstationId, workspacePath (absolute): installs that tool on the desk for that worker in that folder`,
  '- office.update: any of name, company, purpose, mission',
  'The whole plan is checked first; one bad action refuses it all and the answer names that action.',
].join('\n');

/** The office as a Codex user reads it: who works where, with what. */
export function describeOffice(state: ManagedOfficeState): string {
  const managed = new Map(state.workers.map((worker) => [worker.id, worker]));
  const workers = [
    ...BUILTIN_OFFICE_WORKERS.map((worker) => managed.get(worker.id) ?? { id: worker.id, name: worker.name, role: undefined, aliases: undefined }),
    ...state.workers.filter((worker) => !BUILTIN_OFFICE_WORKERS.some((builtin) => builtin.id === worker.id)),
  ];
  const lines = [`Office revision ${state.revision}.`];
  const profile = Object.entries(state.office);
  if (profile.length) lines.push(`Profile: ${profile.map(([key, value]) => `${key} "${value}"`).join(', ')}.`);
  lines.push('Workers (execution lanes):');
  for (const worker of workers) {
    const desk = state.assignments[worker.id];
    const details = [worker.role, desk ? `at ${desk}` : undefined, worker.aliases?.length ? `aliases ${worker.aliases.map((a) => `@${a}`).join(', ')}` : undefined]
      .filter(Boolean)
      .join(', ');
    lines.push(`- @${worker.id} ${worker.name}${details ? ` (${details})` : ''}`);
  }
  lines.push('Workstations:');
  for (const station of [...BUILTIN_OFFICE_WORKSTATIONS, ...state.workstations]) {
    const assigned = 'assignedWorkerId' in station && station.assignedWorkerId ? `, assigned to @${station.assignedWorkerId}` : '';
    lines.push(`- ${station.id} ${station.name} (${station.type}${assigned})`);
  }
  if (state.tools.length) {
    lines.push('Tools:');
    for (const tool of state.tools) lines.push(`- ${tool.toolId} for @${tool.workerId} at ${tool.workstationId} in ${tool.workspacePath}`);
  }
  const live = state.runtimes.filter((runtime) => runtime.status === 'connected');
  lines.push(`Connected runtimes: ${live.length ? live.map((r) => `${r.name}${r.projectPath ? ` in ${r.projectPath}` : ''}`).join('; ') : 'none'}.`);
  return lines.join('\n');
}

/** The tools that change the office's make-up through command plans, and undo them. */
export function registerOfficePlanTools(server: McpServer, companion: CompanionClient): void {
  server.registerTool(
    'show_office',
    {
      title: 'Show the office',
      description: 'List the office: workers (execution lanes) with their roles and desks, workstations, tools, and connected runtimes.',
      inputSchema: {},
    },
    async () => text(describeOffice(await companion.get<ManagedOfficeState>(ROUTES.officeCommandsState))),
  );

  server.registerTool(
    'apply_office_plan',
    {
      title: 'Change the office with a plan',
      description: `Apply a command plan to the Tellaro office: create or update workers and workstations, assign them, assign tools, or update the office profile. The office shows the change within seconds.\n${PLAN_HELP}`,
      inputSchema: {
        commands: z
          .array(z.object({ action: z.enum(ACTIONS), parameters: z.record(z.string(), z.unknown()) }))
          .min(1)
          .describe('The actions, applied in order'),
      },
    },
    async (args) => {
      const plan: OfficeCommandPlan = { source: 'codex', commands: args.commands };
      const answer = await companion.post<OfficeCommandApplied>(ROUTES.officeCommands, plan);
      const noun = answer.applied === 1 ? 'action' : 'actions';
      return text(`The office applied ${answer.applied} ${noun} (revision ${answer.revision}). "/office undo" reverts this plan.`);
    },
  );

  server.registerTool(
    'undo_office_plan',
    {
      title: 'Undo the last office plan',
      description: 'Revert the latest applied office plan exactly, including removing what it created.',
      inputSchema: {},
    },
    async () => {
      const answer = await companion.post<OfficeUndoReply>(ROUTES.officeCommandsUndo, {});
      return text(`The office reverted the plan from ${answer.source} (${answer.actions.join(', ')}); it is now at revision ${answer.revision}.`);
    },
  );
}
