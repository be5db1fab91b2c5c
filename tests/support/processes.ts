/** Looking at processes through Linux /proc, for tests of what is left running. */
import fs from 'node:fs';

/** Pids whose command line or environment contains `needle`. */
export function processesMatching(needle: string, where: 'cmdline' | 'environ' = 'cmdline'): number[] {
  const found: number[] = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry) || Number(entry) === process.pid) continue;
    try {
      const text = fs.readFileSync(`/proc/${entry}/${where}`, 'utf8').replace(/\0/g, ' ');
      if (text.includes(needle)) found.push(Number(entry));
    } catch {
      // gone, or not ours to read
    }
  }
  return found;
}

/** The command line as the kernel keeps it: arguments each ended by a NUL; empty once gone. */
export function commandLine(pid: number): string {
  try {
    return fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
  } catch {
    return '';
  }
}

/** Running: neither gone nor a zombie waiting for its parent (which has no command line left). */
export function isAlive(pid: number): boolean {
  return commandLine(pid) !== '';
}
