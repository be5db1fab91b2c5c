// Names and titles travel into markup, log lines, Git and terminals; a
// control character (a line break, a tab, a terminal escape) has no place in
// any of them. No schema code here, so the office's entry chunk may import it.

/** A run of C0 controls, DEL or C1 controls. */
const CONTROL_RUNS = /[\u0000-\u001f\u007f-\u009f]+/;

/** A name or title as kept and shown: each run of control characters, with the blanks around it, becomes one space; the ends are trimmed. */
export function singleLine(text: string): string {
  return text
    .split(CONTROL_RUNS)
    .map((part) => part.trim())
    .filter((part) => part !== '')
    .join(' ');
}
