import fs from 'node:fs';

/** Ids of every live descendant of `rootPid` (Linux /proc), children before grandchildren. */
export function descendantsOf(rootPid: number): number[] {
  const parentOf = new Map<number, number>();
  let entries: string[];
  try {
    entries = fs.readdirSync('/proc');
  } catch {
    return [];
  }
  for (const entry of entries) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      // The command name may hold spaces and parentheses: fields start after the last ')'.
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parentOf.set(Number(entry), Number(fields[1]));
    } catch {
      // the process ended while we looked
    }
  }
  const found: number[] = [];
  let frontier = [rootPid];
  while (frontier.length) {
    const next: number[] = [];
    for (const [pid, ppid] of parentOf) if (frontier.includes(ppid)) next.push(pid);
    found.push(...next);
    frontier = next;
  }
  return found;
}

/**
 * Ids of live processes whose environment holds `entry` ("NAME=value"):
 * finds what a run left behind after its parent died and its commands moved
 * to sessions of their own, where neither parentage nor group reach them.
 */
export function processesWithEnvironment(entry: string): number[] {
  return processesWithAnyEnvironment([entry]);
}

export function isAlive(pid: number): boolean {
  try {
    process.kill(pid, 0);
    return true;
  } catch (error) {
    return (error as NodeJS.ErrnoException).code === 'EPERM';
  }
}

function signal(pid: number, sig: NodeJS.Signals): void {
  try {
    process.kill(pid, sig);
  } catch {
    // already gone
  }
}

/**
 * Ends a process and everything it started, including commands that moved to
 * their own session (terminals), which a process-group kill would miss.
 */
export async function killTree(rootPid: number, graceMs = 1500): Promise<void> {
  const all = [rootPid, ...descendantsOf(rootPid)];
  for (const pid of all) signal(pid, 'SIGTERM');
  const deadline = Date.now() + graceMs;
  while (Date.now() < deadline && all.some(isAlive)) await new Promise((r) => setTimeout(r, 50));
  // Late children forked during the grace period are caught here too.
  const survivors = [...new Set([...all.filter(isAlive), ...descendantsOf(rootPid)])];
  for (const pid of survivors) signal(pid, 'SIGKILL');
}

/**
 * Ends at once, without a grace period, the process groups `groups` and every
 * live process that descends from one of their leaders or carries one of the
 * run marks in its environment ("NAME=value"). Synchronous, so it also serves
 * the last moments of a companion that is exiting.
 */
export function endRunsNow(options: { groups: number[]; marks: string[] }): void {
  const { groups, marks } = options;
  const targets = new Set<number>();
  for (const leader of groups) {
    targets.add(leader);
    for (const pid of descendantsOf(leader)) targets.add(pid);
  }
  for (const leader of groups) {
    try {
      process.kill(-leader, 'SIGKILL');
    } catch {
      // no such group left
    }
  }
  if (marks.length) for (const pid of processesWithAnyEnvironment(marks)) targets.add(pid);
  for (const pid of targets) signal(pid, 'SIGKILL');
}

function processesWithAnyEnvironment(entries: string[]): number[] {
  let names: string[];
  try {
    names = fs.readdirSync('/proc');
  } catch {
    return [];
  }
  const found: number[] = [];
  for (const name of names) {
    if (!/^\d+$/.test(name) || Number(name) === process.pid) continue;
    try {
      const environment = fs.readFileSync(`/proc/${name}/environ`, 'utf8').split('\0');
      if (entries.some((entry) => environment.includes(entry))) found.push(Number(name));
    } catch {
      // ended meanwhile, or another user's process
    }
  }
  return found;
}

/**
 * Ends every live process carrying `entry` ("NAME=value") in its environment:
 * SIGTERM first, SIGKILL after `graceMs` for what is left, and for what was
 * started meanwhile. The processes of one turn carry such a mark.
 */
export async function endMarked(entry: string, graceMs = 1500): Promise<void> {
  const first = processesWithEnvironment(entry);
  if (!first.length) return;
  for (const pid of first) signal(pid, 'SIGTERM');
  const deadline = Date.now() + graceMs;
  while (Date.now() < deadline && first.some(isAlive)) await new Promise((r) => setTimeout(r, 50));
  for (const pid of processesWithEnvironment(entry)) signal(pid, 'SIGKILL');
}
