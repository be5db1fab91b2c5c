import fs from 'node:fs';

/** Pids whose command line or environment contains `needle` (Linux /proc). */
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
