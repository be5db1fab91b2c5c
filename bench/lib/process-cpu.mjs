// CPU time of a process tree, from /proc, for benchmarks that ask how many
// cores a program keeps busy: sample, wait, sample again.
import { readFileSync, readdirSync } from 'node:fs';

/** Clock ticks per second of /proc's times (USER_HZ, 100 on Linux everywhere we run). */
const TICKS_PER_SECOND = 100;

function stat(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/stat`, 'utf8');
    // Fields after the command name, which may itself hold spaces and parentheses.
    const fields = text.slice(text.lastIndexOf(')') + 2).split(' ');
    return { ppid: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12]) };
  } catch {
    return undefined; // gone
  }
}

/** `pid` and every process under it. */
export function processTree(pid) {
  const parents = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const info = stat(entry);
    if (info) parents.set(Number(entry), info.ppid);
  }
  const tree = new Set([pid]);
  for (let grew = true; grew; ) {
    grew = false;
    for (const [child, parent] of parents) {
      if (!tree.has(child) && tree.has(parent)) {
        tree.add(child);
        grew = true;
      }
    }
  }
  return [...tree];
}

/** CPU ticks (user and system) each process has used so far. */
function ticksOf(pids) {
  return new Map(pids.map((pid) => [pid, stat(pid)?.ticks]).filter(([, ticks]) => ticks !== undefined));
}

/**
 * Cores the tree under `pid` keeps busy over `ms` (CPU seconds per second).
 * A process that starts during the window counts from zero; one that ends
 * during it takes its counts with it (and so is left out); `skip` leaves some
 * out from the start (the benchmark's own process, say).
 */
export async function coresBusy(pid, ms, skip = []) {
  const pick = () => processTree(pid).filter((p) => !skip.includes(p));
  const before = ticksOf(pick());
  const started = performance.now();
  await new Promise((resolve) => setTimeout(resolve, ms));
  const after = ticksOf(pick());
  const seconds = (performance.now() - started) / 1000;
  let used = 0;
  for (const [p, ticks] of after) used += ticks - (before.get(p) ?? 0);
  return used / TICKS_PER_SECOND / seconds;
}
