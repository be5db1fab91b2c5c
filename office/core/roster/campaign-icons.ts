const ICONS: Record<string, string> = { maya: '⌕', sam: '✎', jordan: '↻', alex: '</>', lena: '◇' };

/** The glyph before a worker id wherever campaign work is listed. */
export function campaignIcon(workerId: string): string {
  return ICONS[workerId] ?? '●';
}
