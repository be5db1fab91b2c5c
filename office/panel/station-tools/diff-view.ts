import { html, type TemplateResult } from 'lit-html';
import type { GitLaneDiff } from '@tellaro/protocol/git-lanes';

/** The most diff lines drawn at once: a long diff stays readable and never stalls the panel. */
export const DIFF_LINES_SHOWN = 1500;

function lineKind(line: string): string {
  if (line.startsWith('diff --git') || line.startsWith('new file mode') || line.startsWith('deleted file mode') || line.startsWith('index ')) return 'file';
  if (line.startsWith('+++') || line.startsWith('---')) return 'file';
  if (line.startsWith('@@')) return 'hunk';
  if (line.startsWith('Binary files')) return 'binary';
  if (line.startsWith('+')) return 'add';
  if (line.startsWith('-')) return 'del';
  return 'context';
}

/** The changed files and the unified diff of a lane, coloured by line. */
export function diffView(diff: GitLaneDiff, onClose: () => void): TemplateResult {
  const lines = diff.diff.split('\n');
  if (lines.at(-1) === '') lines.pop();
  const shown = lines.slice(0, DIFF_LINES_SHOWN);
  const notes = [
    ...(diff.note ? [diff.note] : []),
    ...(lines.length > shown.length ? [`Showing the first ${DIFF_LINES_SHOWN} of ${lines.length} lines.`] : []),
  ];
  return html`<div class="ws-review" data-review>
    <div class="ws-review-head"><strong>Changes in ${diff.branchName}</strong>
      <button type="button" data-action="review-close" @click=${onClose}>Hide changes</button></div>
    ${diff.files.length
      ? html`<ul class="ws-review-files">
          ${diff.files.map(
            (file) => html`<li data-changed-file=${file.path}><em class=${`ws-file-${file.status}`}>${file.status}</em>
              <span>${file.path}</span>
              <small>${file.binary ? 'binary' : `+${file.additions ?? 0} −${file.deletions ?? 0}`}</small></li>`,
          )}</ul>`
      : html`<p>No changes since the last commit.</p>`}
    ${notes.map((note) => html`<p class="ws-review-note" data-review-note>${note}</p>`)}
    <pre class="ws-diff" data-diff>${shown.map((line) => html`<span class=${`ws-diff-${lineKind(line)}`}>${line}\n</span>`)}</pre>
  </div>`;
}
