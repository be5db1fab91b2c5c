import { html, nothing, type TemplateResult } from 'lit-html';
import type { GitLaneDiff } from '@tellaro/protocol/git-lanes';
import { anchorLabel, diffAnchors, type ReviewAnchor, type ReviewComment } from './review-comments';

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

export interface DiffViewHandlers {
  close(): void;
  /** A comment on a line (clicked in the diff) or on a whole file. */
  comment(anchor: ReviewAnchor): void;
  dropComment(index: number): void;
  send(): void;
  comments: readonly ReviewComment[];
}

function commentsView(on: DiffViewHandlers): TemplateResult {
  if (!on.comments.length) return html`<p class="ws-review-hint">Click a line or “Comment” beside a file to leave a comment for the worker.</p>`;
  return html`<ol class="ws-review-comments">
      ${on.comments.map(
        (comment, index) => html`<li data-review-comment><strong>${anchorLabel(comment)}</strong> ${comment.text}
          <button type="button" data-action="comment-drop" title="Remove this comment" @click=${() => on.dropComment(index)}>×</button></li>`,
      )}</ol>
    <button type="button" data-action="review-send" @click=${on.send}>Send to the worker</button>`;
}

/**
 * One listener for the whole diff, not one per line: a review draws up to
 * 1,500 lines. The clicked line is found by its place among the lines.
 */
function commentOnClickedLine(event: Event, anchors: ReadonlyArray<ReviewAnchor | undefined>, on: DiffViewHandlers): void {
  const line = (event.target as Element | null)?.closest?.('span');
  const pre = event.currentTarget as HTMLElement;
  if (!line || line.parentElement !== pre) return;
  const anchor = anchors[Array.prototype.indexOf.call(pre.children, line)];
  if (anchor?.line !== undefined) on.comment(anchor);
}

/** The changed files and the unified diff of a lane, coloured by line; lines and files take comments. */
export function diffView(diff: GitLaneDiff, on: DiffViewHandlers): TemplateResult {
  const lines = diff.diff.split('\n');
  if (lines.at(-1) === '') lines.pop();
  const shown = lines.slice(0, DIFF_LINES_SHOWN);
  const anchors = diffAnchors(shown);
  const notes = [
    ...(diff.note ? [diff.note] : []),
    ...(lines.length > shown.length ? [`Showing the first ${DIFF_LINES_SHOWN} of ${lines.length} lines.`] : []),
  ];
  return html`<div class="ws-review" data-review>
    <div class="ws-review-head"><strong>Changes in ${diff.branchName}</strong>
      <button type="button" data-action="review-close" @click=${on.close}>Hide changes</button></div>
    ${diff.files.length
      ? html`<ul class="ws-review-files">
          ${diff.files.map(
            (file) => html`<li data-changed-file=${file.path}><em class=${`ws-file-${file.status}`}>${file.status}</em>
              <span>${file.path}</span>
              <small>${file.binary ? 'binary' : `+${file.additions ?? 0} −${file.deletions ?? 0}`}</small>
              <button type="button" data-action="comment-file" @click=${() => on.comment({ file: file.path })}>Comment</button></li>`,
          )}</ul>`
      : html`<p>No changes since the last commit.</p>`}
    ${notes.map((note) => html`<p class="ws-review-note" data-review-note>${note}</p>`)}
    <pre class="ws-diff" data-diff @click=${(event: Event) => commentOnClickedLine(event, anchors, on)}>${shown.map(
      (line, index) => html`<span class=${`ws-diff-${lineKind(line)}${anchors[index]?.line === undefined ? '' : ' ws-diff-commentable'}`}>${line}\n</span>`,
    )}</pre>
    ${commentsView(on)}
  </div>`;
}
