import { PLATFORM_WORDS } from '../platform-words';

export interface OfficeCommandEntry {
  id: string;
  name: string;
  command: string;
  description: string;
}

export interface EmployeeCommandEntry {
  workerId: string;
  /** A fixed text: the lane as it was introduced, not the worker's current display name. */
  name: string;
  command: string;
  note: string;
}

const project = PLATFORM_WORDS.exampleProjectFolder;

/** The canonical "/office" commands a user can type into Codex. */
export const OFFICE_COMMANDS: readonly OfficeCommandEntry[] = [
  { id: 'status', name: 'Status', command: '/office status', description: 'Show the managed office state.' },
  { id: 'workers', name: 'Workers', command: '/office show workers', description: 'List employee lanes and aliases.' },
  { id: 'workstations', name: 'Workstations', command: '/office show workstations', description: 'List desks, assignments, and tools.' },
  { id: 'create-worker', name: 'Create worker', command: '/office create worker Riley as a research operator', description: 'Create an execution lane.' },
  { id: 'rename-worker', name: 'Rename worker', command: '/office rename Maya to Claire', description: 'Change the display name, preserving its stable ID.' },
  { id: 'assign', name: 'Assign workstation', command: '/office assign Alex to the Development Desk', description: 'Connect an employee and workstation.' },
  { id: 'install-tool', name: 'Install tool', command: "/office install web search on Maya's workstation", description: 'Assign software or a connector.' },
  { id: 'setup', name: 'Create setup', command: '/office create a marketing agency setup', description: 'Plan a complete office configuration.' },
  { id: 'plan-lanes', name: 'Plan worktrees', command: `/office configure research, development, and verification lanes for ${project}`, description: 'Plan isolated Codex lanes.' },
  { id: 'create-lane', name: 'Create worktree', command: `/office create a worktree for Alex in ${project} for adding authentication`, description: 'Create an approved Git lane.' },
  { id: 'show-lanes', name: 'Show worktrees', command: '/office show worktrees', description: 'Inspect Git execution lanes.' },
  { id: 'verify', name: 'Verify work', command: "/office ask Vera to verify Alex's worktree", description: 'Run independent verification.' },
  { id: 'project-plan', name: 'Plan project', command: '/office ask Justin to plan and configure the team worktrees for this campaign', description: 'Design the team lane plan.' },
  { id: 'diagnose', name: 'Diagnose workstation', command: "/office ask Miles to diagnose why Alex's workstation software is unavailable", description: 'Run read-only diagnostics.' },
  { id: 'maintenance', name: 'Plan maintenance', command: `/office ask Miles to plan updates for the Development Desk in ${project}`, description: 'Prepare a maintenance plan.' },
  { id: 'undo', name: 'Undo', command: '/office undo', description: 'Undo the latest configuration batch.' },
];

/** The commands that reach one employee directly. */
export const EMPLOYEE_COMMANDS: readonly EmployeeCommandEntry[] = [
  { workerId: 'maya', name: 'Maya · Research', command: '/research Research competitors and cite current sources', note: 'Also: @maya' },
  { workerId: 'alex', name: 'Alex · Development', command: '/dev Add authentication and run the tests', note: 'Also: /development, @alex' },
  { workerId: 'sam', name: 'Sam · Communications', command: '/content Draft the product announcement', note: 'Also: @sam' },
  { workerId: 'lena', name: 'Lena · Design', command: '/design Create the campaign visual direction', note: 'Also: @lena' },
  { workerId: 'jordan', name: 'Justin · Projects', command: '/project Plan this across specialist lanes', note: 'Also: /plan, @justin, @jordan' },
  { workerId: 'vera', name: 'Vera · Verification', command: '/verify Independently review the implementation', note: 'Also: @vera' },
  { workerId: 'miles', name: 'Miles · IT', command: '/it Diagnose the Development Desk', note: 'Also: /support, @miles' },
];
