import { html, svg, type TemplateResult } from 'lit-html';

// Line icons in a 24 × 24 box; stroke-only so they take the text colour.
const ICON_PATHS: Record<string, string[]> = {
  code: ['M8 7l-5 5 5 5', 'M16 7l5 5-5 5', 'M14 4l-4 16'],
  bug: ['M8 9a4 4 0 0 1 8 0v5a4 4 0 0 1-8 0z', 'M12 9v9', 'M4 12h4', 'M16 12h4', 'M5 7l3 2', 'M19 7l-3 2', 'M5 18l3-2', 'M19 18l-3-2'],
  test: ['M9 3h6', 'M10 3v6l-5 9a2 2 0 0 0 2 3h10a2 2 0 0 0 2-3l-5-9V3', 'M7 15h10'],
  review: ['M2 12s4-7 10-7 10 7 10 7-4 7-10 7S2 12 2 12z', 'M12 9a3 3 0 1 0 0 6 3 3 0 0 0 0-6z'],
  folder: ['M3 6a1 1 0 0 1 1-1h5l2 2h9a1 1 0 0 1 1 1v10a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1z'],
  rocket: ['M12 3c4 2 6 6 5 11l-3 3h-4l-3-3c-1-5 1-9 5-11z', 'M12 9a1.5 1.5 0 1 0 0 3', 'M7 14l-3 3 2 2 3-3', 'M17 14l3 3-2 2-3-3'],
  search: ['M11 4a7 7 0 1 0 0 14 7 7 0 0 0 0-14z', 'M16 16l5 5'],
  compare: ['M7 4v16', 'M17 4v16', 'M3 8h8', 'M13 16h8'],
  summary: ['M5 6h14', 'M5 10h14', 'M5 14h9', 'M5 18h6'],
  report: ['M6 3h9l4 4v14H6z', 'M15 3v4h4', 'M9 13h6', 'M9 17h6', 'M9 9h2'],
  web: ['M12 3a9 9 0 1 0 0 18 9 9 0 0 0 0-18z', 'M3 12h18', 'M12 3c3 3 3 15 0 18', 'M12 3c-3 3-3 15 0 18'],
  spark: ['M12 3l2 6 6 2-6 2-2 6-2-6-6-2 6-2z'],
  terminal: ['M4 5h16v14H4z', 'M7 9l3 3-3 3', 'M12 15h5'],
  github: ['M9 19c-4 1-4-2-6-2', 'M15 21v-3.5c0-1 .1-1.4-.5-2 2.8-.3 5.5-1.4 5.5-6a4.6 4.6 0 0 0-1.3-3.2 4.2 4.2 0 0 0-.1-3.2s-1-.3-3.4 1.3a11.6 11.6 0 0 0-6 0C6.8 2.8 5.8 3.1 5.8 3.1a4.2 4.2 0 0 0-.1 3.2A4.6 4.6 0 0 0 4.4 9.5c0 4.6 2.7 5.7 5.5 6-.6.6-.6 1.2-.5 2V21'],
  mail: ['M3 6h18v12H3z', 'M3 7l9 6 9-6'],
  announce: ['M4 10v4h3l7 4V6l-7 4z', 'M18 9a4 4 0 0 1 0 6'],
  reply: ['M10 8L4 13l6 5', 'M4 13h10a6 6 0 0 1 6 6'],
  edit: ['M4 20h4L19 9l-4-4L4 16z', 'M13 7l4 4'],
  analysis: ['M4 20V10', 'M10 20V4', 'M16 20v-7', 'M22 20H2'],
};

export const ICON_NAMES = Object.keys(ICON_PATHS);

/** A named line icon; a name outside the set draws `spark`. */
export function icon(name: string | undefined): TemplateResult {
  const paths = ICON_PATHS[name ?? ''] ?? ICON_PATHS.spark;
  return html`<svg class="line-icon" viewBox="0 0 24 24" width="18" height="18" fill="none"
    stroke="currentColor" stroke-width="1.7" stroke-linecap="round" stroke-linejoin="round"
    aria-hidden="true" data-icon=${ICON_PATHS[name ?? ''] ? name : 'spark'}>${paths.map((d) => svg`<path d=${d}></path>`)}</svg>`;
}
