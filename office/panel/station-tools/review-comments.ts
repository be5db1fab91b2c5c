/** Where a comment of the review points: a file, and optionally one line of its diff. */
export interface ReviewAnchor {
  file: string;
  /** The line's number in the new file, or in the old one for a removed line. */
  line?: number;
  removed?: boolean;
  /** The line's text, without its +/-/space mark. */
  quote?: string;
}

export interface ReviewComment extends ReviewAnchor {
  text: string;
}

/**
 * The anchor of every line of a unified diff: lines of a hunk get their file
 * and number, header lines their file only; a line before any file, none.
 */
export function diffAnchors(lines: readonly string[]): Array<ReviewAnchor | undefined> {
  let file: string | undefined;
  let oldLine = 0;
  let newLine = 0;
  let inHunk = false;
  return lines.map((text) => {
    const header = /^diff --git a\/(.*) b\/(.*)$/.exec(text);
    if (header) {
      file = header[2];
      inHunk = false;
      return { file };
    }
    const hunk = /^@@ -(\d+)(?:,\d+)? \+(\d+)(?:,\d+)? @@/.exec(text);
    if (hunk) {
      oldLine = Number(hunk[1]);
      newLine = Number(hunk[2]);
      inHunk = true;
      return file === undefined ? undefined : { file };
    }
    if (file === undefined) return undefined;
    if (!inHunk || text.startsWith('\\')) {
      const target = /^\+\+\+ b\/(.*)$/.exec(text);
      if (target) file = target[1];
      return { file };
    }
    if (text.startsWith('+')) return { file, line: newLine++, quote: text.slice(1) };
    if (text.startsWith('-')) return { file, line: oldLine++, removed: true, quote: text.slice(1) };
    oldLine++;
    return { file, line: newLine++, quote: text.slice(1) };
  });
}

export function anchorLabel(anchor: ReviewAnchor): string {
  if (anchor.line === undefined) return anchor.file;
  return anchor.removed ? `${anchor.file}, removed line ${anchor.line}` : `${anchor.file}:${anchor.line}`;
}

/**
 * The brief of the follow-up that carries the comments back to the lane's
 * worker: where the work is, then each comment with the line it is about.
 */
export function followUpBrief(lane: { title: string; branchName: string }, comments: readonly ReviewComment[]): string {
  const items = comments.map((comment, index) => {
    const quote = comment.quote === undefined ? '' : `\n   ${comment.removed ? 'Removed line' : 'Line'}: ${comment.quote.trim() || '(empty)'}`;
    return `${index + 1}. ${anchorLabel(comment)}${quote}\n   Comment: ${comment.text}`;
  });
  return [
    `Review comments on your work in the lane “${lane.title}” (branch ${lane.branchName}).`,
    'Address every comment in this folder, keep the rest of the work as it is, and say what you changed. Do not commit; the user reviews and commits.',
    '',
    ...items,
  ].join('\n');
}
