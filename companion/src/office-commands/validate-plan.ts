import path from 'node:path';
import { Errors } from 'typebox/value';
import {
  ACTION_PARAMETERS,
  MAX_PLAN_ACTIONS,
  OFFICE_ACTIONS,
  type CheckedOfficeAction,
  type OfficeActionName,
  type OfficeCommandPlan,
} from '@tellaro/protocol/office-commands';
import { normaliseDisplayName } from '@tellaro/protocol/worker-identity';
import { singleLine } from '@tellaro/protocol/single-line';
import { catalogueTool, TOOL_CATALOGUE } from '../tools/catalogue.js';
import { HttpError } from '../http/errors.js';

/** The ids a plan may refer to before it runs: what the office has now. */
export interface KnownIds {
  workers: ReadonlySet<string>;
  workstations: ReadonlySet<string>;
}

const isUsablePath = (text: string) => path.isAbsolute(text) && !text.includes('\0');

const isActionName = (name: string): name is OfficeActionName => (OFFICE_ACTIONS as string[]).includes(name);

function refuse(index: number, action: string, problem: string): never {
  throw new HttpError(400, `Action ${index + 1} (${JSON.stringify(action)}) ${problem} Nothing in the plan was applied.`);
}

/** The first schema problem of one action's parameters, in words. */
function parameterProblem(name: OfficeActionName, parameters: unknown): string | undefined {
  const schema = ACTION_PARAMETERS[name];
  const extra = Object.keys(parameters as object).find((key) => !(key in schema.properties));
  if (extra !== undefined) return `has the parameter "${extra}", which ${name} does not take.`;
  const [first] = Errors(schema, parameters);
  if (!first) return undefined;
  const required = (first.params as { requiredProperties?: string[] } | undefined)?.requiredProperties;
  if (first.keyword === 'required' && required?.length) return `lacks the parameter "${required[0]}".`;
  const where = first.instancePath ? `parameter "${first.instancePath.slice(1).replace(/\//g, '.')}"` : 'parameters';
  return `has a bad ${where}: ${first.message}.`;
}

/**
 * Checks every action of a plan before any is applied, following the ids the
 * plan itself creates, and returns the actions typed by their parameters.
 * The first problem found is a 400 naming the action.
 */
export function validatePlan(plan: OfficeCommandPlan, known: KnownIds): CheckedOfficeAction[] {
  if (plan.commands.length > MAX_PLAN_ACTIONS) {
    throw new HttpError(400, `A plan may hold at most ${MAX_PLAN_ACTIONS} actions; this one has ${plan.commands.length}. Nothing was applied.`);
  }
  const workers = new Set(known.workers);
  const workstations = new Set(known.workstations);
  const checked: CheckedOfficeAction[] = [];

  plan.commands.forEach(({ action, parameters = {} }, index) => {
    if (!isActionName(action)) refuse(index, action, `is not an office action; the actions are ${OFFICE_ACTIONS.join(', ')}.`);
    const problem = parameterProblem(action, parameters);
    if (problem) refuse(index, action, problem);
    const typed = { action, parameters } as CheckedOfficeAction;

    switch (typed.action) {
      case 'worker.create': {
        const { id, name } = typed.parameters;
        if (workers.has(id)) refuse(index, action, `creates the worker "${id}", which already exists; use worker.update to change it.`);
        if (!normaliseDisplayName(name)) refuse(index, action, 'has a name that is only blanks.');
        workers.add(id);
        break;
      }
      case 'worker.update': {
        const { id, name, role } = typed.parameters;
        if (name !== undefined && !normaliseDisplayName(name)) refuse(index, action, 'has a name that is only blanks.');
        // An office worker the companion has not stored yet (a built-in one, or one made in the office) is added.
        if (!known.workers.has(id) && !workers.has(id) && (name === undefined || role === undefined)) {
          refuse(index, action, `names the worker "${id}", which the office does not have; to add it, give its name and role.`);
        }
        workers.add(id);
        break;
      }
      case 'workstation.create': {
        const { id, name } = typed.parameters;
        if (workstations.has(id)) refuse(index, action, `creates the workstation "${id}", which already exists.`);
        if (!singleLine(name)) refuse(index, action, 'has a name that is only blanks.');
        workstations.add(id);
        break;
      }
      case 'worker.assign':
      case 'tool.assign': {
        const { workerId, workstationId } = typed.parameters;
        if (!workers.has(workerId)) refuse(index, action, `names the worker "${workerId}", which the office does not have.`);
        if (!workstations.has(workstationId)) refuse(index, action, `names the workstation "${workstationId}", which the office does not have.`);
        if (typed.action === 'tool.assign' && !isUsablePath(typed.parameters.workspacePath)) {
          refuse(index, action, 'needs an absolute workspacePath.');
        }
        if (typed.action === 'tool.assign' && !catalogueTool(typed.parameters.toolId)) {
          refuse(index, action, `names the tool "${typed.parameters.toolId}", which the office does not have; its tools are ${TOOL_CATALOGUE.map((tool) => tool.id).join(', ')}.`);
        }
        break;
      }
      case 'office.update':
        if (Object.keys(typed.parameters).length === 0) refuse(index, action, 'sets none of name, company, purpose or mission.');
        break;
    }
    checked.push(typed);
  });
  return checked;
}
