/** Placeholders of a preset brief: distinct trimmed labels in order of first appearance. */
export function collectPlaceholders(brief: string): string[] {
  const labels: string[] = [];
  for (const match of brief.matchAll(/\[([^\]]+)\]/g)) {
    const label = match[1].trim();
    if (label && !labels.includes(label)) labels.push(label);
  }
  return labels;
}

const MULTILINE_WORDS = ['paste', 'notes', 'message', 'thread', 'content', 'question', 'claim'];

export function isMultilinePlaceholder(label: string): boolean {
  const lower = label.toLowerCase();
  return MULTILINE_WORDS.some((w) => lower.includes(w));
}

const HINTS: [string[], string][] = [
  [['audience', 'customer'], 'e.g. small agency owners'],
  [['product', 'feature', 'service', 'company'], 'e.g. Tellaro'],
  [['competitor'], 'Enter names or URLs'],
  [['industry', 'market', 'topic'], 'Enter the subject to research'],
  [['name', 'recipient'], 'Enter a name'],
  [['paste', 'notes', 'message', 'thread', 'content'], 'Paste the source material here'],
];

export function placeholderExample(label: string): string {
  const lower = label.toLowerCase();
  for (const [words, hint] of HINTS) {
    if (words.some((w) => lower.includes(w))) return hint;
  }
  return `Enter ${label}`;
}

export function fieldLabel(placeholder: string): string {
  return placeholder.charAt(0).toUpperCase() + placeholder.slice(1);
}

/** Replaces every bracketed occurrence of each label by its trimmed value. */
export function fillTemplate(brief: string, values: Record<string, string>): string {
  let out = brief;
  for (const [label, value] of Object.entries(values)) {
    // Labels were trimmed when collected, so blanks inside the brackets still match.
    const escaped = label.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
    out = out.replace(new RegExp(`\\[\\s*${escaped}\\s*\\]`, 'g'), () => value.trim());
  }
  return out;
}
