import { DEFAULT_VERSION_TEXT, PageRegions as R } from './page-regions';

// Static markup only: nothing here comes from users, the store or the companion.

function topBar(): string {
  return `
  <header class="top-bar" id="${R.topBar}">
    <div class="brand">
      <div class="brand-mark" aria-hidden="true">TL</div>
      <div class="brand-text">
        <h1 class="brand-title">Tellaro <span class="version-badge" id="${R.versionBadge}" aria-label="Application version">${DEFAULT_VERSION_TEXT}</span></h1>
        <p class="brand-subtitle">Workforce operations</p>
      </div>
    </div>
    <div class="metrics">
      <button type="button" class="metric metric-button" id="${R.officeButton}" title="Open Office Overview" aria-label="Open Office Overview">
        <span class="metric-icon" aria-hidden="true">⌂</span><span class="metric-label">Office</span>
      </button>
      <div class="metric"><span class="metric-icon" aria-hidden="true">♟</span><span class="metric-value" id="${R.metricWorkers}">0</span><span class="metric-label">Workers</span></div>
      <div class="metric"><span class="metric-icon" aria-hidden="true">▶</span><span class="metric-value" id="${R.metricActive}">0</span><span class="metric-label">Active</span></div>
      <div class="metric"><span class="metric-icon" aria-hidden="true">✓</span><span class="metric-value" id="${R.metricCompleted}">0</span><span class="metric-label">Completed</span></div>
    </div>
  </header>`;
}

interface DialogFrame {
  kind: string;
  id: string;
  backdropId: string;
  closeId: string;
  /** The backdrop's and the close button's label. */
  closeLabel: string;
  headingId: string;
  eyebrow: string;
  heading: string;
  body: string;
}

/** The frame every page dialog shares: backdrop, card, header with eyebrow, heading and close button. */
function dialog(frame: DialogFrame): string {
  return `
  <div class="dialog ${frame.kind}" id="${frame.id}" hidden>
    <div class="dialog-backdrop" id="${frame.backdropId}" aria-label="${frame.closeLabel}"></div>
    <section class="dialog-card" role="dialog" aria-modal="true" aria-labelledby="${frame.headingId}">
      <header class="dialog-header">
        <div>
          <p class="eyebrow">${frame.eyebrow}</p>
          <h2 id="${frame.headingId}">${frame.heading}</h2>
        </div>
        <button type="button" class="dialog-close" id="${frame.closeId}" aria-label="${frame.closeLabel}">×</button>
      </header>${frame.body}
    </section>
  </div>`;
}

function resultDialog(): string {
  return dialog({
    kind: 'result-dialog',
    id: R.resultDialog,
    backdropId: R.resultBackdrop,
    closeId: R.resultClose,
    closeLabel: 'Close result',
    headingId: 'result-heading',
    eyebrow: 'Office result',
    heading: 'Completed work',
    body: `
      <p class="result-meta"><span id="${R.resultWorker}"></span><span id="${R.resultTime}"></span><span id="${R.resultStatus}"></span></p>
      <section class="result-section"><h3>Original brief</h3><p id="${R.resultBrief}"></p></section>
      <section class="result-section" id="${R.resultWorkspaceSection}" hidden><h3>Workspace</h3><p id="${R.resultWorkspace}"></p></section>
      <section class="result-section" id="${R.resultConversationSection}" hidden><h3>Earlier in this conversation</h3><div id="${R.resultConversation}"></div></section>
      <section class="result-section"><h3>Result</h3><pre id="${R.resultText}"></pre></section>
      <section class="result-section" id="${R.resultReplySection}" hidden><h3>Reply</h3>
        <textarea id="${R.resultReplyText}" rows="3" aria-label="Reply to the worker"></textarea>
        <button type="button" class="button" id="${R.resultReplyButton}">Reply</button></section>`,
  });
}

function templateDialog(): string {
  return dialog({
    kind: 'template-dialog',
    id: R.templateDialog,
    backdropId: R.templateBackdrop,
    closeId: R.templateClose,
    closeLabel: 'Cancel template',
    headingId: 'template-heading',
    eyebrow: 'Customize template',
    heading: 'Add task details',
    body: `
      <p class="dialog-text">Fill in the details below. You can still edit the completed brief afterward.</p>
      <form class="template-form" id="${R.templateForm}"></form>`,
  });
}

function field(label: string, control: string, group = ''): string {
  return `<label class="loop-field"${group ? ` data-group="${group}"` : ''}><span>${label}</span>${control}</label>`;
}

function loopForm(): string {
  const kit = 'loop-kit';
  return `
      <form class="loop-form" id="${R.loopForm}">
        ${field('Template', '<select name="templateId"></select>')}
        ${field('Loop name', '<input name="name" type="text" required maxlength="80" />')}
        ${field('Purpose', '<textarea name="goal" required maxlength="1200"></textarea>')}
        ${field(
          'Primary worker',
          `<select name="workerId">
            <option value="jordan" selected>Jordan — Project Operator</option>
            <option value="alex">Alex — Development Operator</option>
            <option value="maya">Maya — Research Operator</option>
            <option value="lena">Lena — Design Operator</option>
            <option value="sam">Sam — Communications Operator</option>
          </select>`,
        )}
        <div class="loop-info"><span>Execution</span><strong>Codex</strong><small>Tools and MCP access managed by Codex</small></div>
        <fieldset class="loop-kit">
          <legend>Loop Kit</legend>
          ${field(
            '1. Automation',
            `<select name="automationMode">
              <option value="manual" selected>Manual trigger</option>
              <option value="schedule">Schedule</option>
              <option value="event">Event or condition</option>
            </select>`,
            kit,
          )}
          ${field('Trigger details', '<input name="automationValue" type="text" placeholder="Every weekday at 9 AM or on commit" />', kit)}
          ${field('2. Isolated worktrees per parallel lane', '<input name="worktreeEnabled" type="checkbox" />', kit)}
          ${field('3. Skills / playbooks', '<input name="skills" type="text" placeholder="project-dev-rules, issue-triage" />', kit)}
          ${field('Skill instructions', '<textarea name="skillInstructions" placeholder="Conventions and procedures for every lane"></textarea>', kit)}
          ${field('4. Connectors through Codex', '<input name="connectors" type="text" placeholder="GitHub, Linear, Slack" />', kit)}
          ${field('5. Maker + checker subagents', '<input name="subagentsEnabled" type="checkbox" />', kit)}
          ${field('Maker role', '<input name="maker" type="text" value="Maker" />', kit)}
          ${field('Checker role', '<input name="checker" type="text" value="Verifier" />', kit)}
          ${field('6. Persistent memory', '<input name="memoryEnabled" type="checkbox" checked />', kit)}
          ${field('Memory key', '<input name="memoryKey" type="text" placeholder=".loop/project-state" />', kit)}
        </fieldset>
        ${field('Completion condition', '<textarea name="completionCondition" required maxlength="800"></textarea>')}
        ${field('Maximum iterations', '<input name="maxIterations" type="number" required min="1" max="10" value="3" />')}
        ${field('Maximum runtime (minutes)', '<input name="maxRuntimeMinutes" type="number" required min="1" max="240" value="30" />')}
        ${field('Require approval for external actions', '<input name="requireApproval" type="checkbox" checked />')}
        ${field('Stop on error', '<input name="stopOnError" type="checkbox" checked />')}
        <div class="loop-actions">
          <button type="button" class="button" data-loop-intent="cancel">Cancel</button>
          <button type="submit" class="button" name="intent" value="save">Save Loop</button>
          <button type="submit" class="button primary" name="intent" value="run">Save &amp; Run</button>
        </div>
      </form>`;
}

function loopDialog(): string {
  return dialog({
    kind: 'loop-dialog',
    id: R.loopDialog,
    backdropId: R.loopBackdrop,
    closeId: R.loopClose,
    closeLabel: 'Cancel loop builder',
    headingId: 'loop-heading',
    eyebrow: 'Jordan · Loop Engineer',
    heading: 'Create loop',
    body: `
      <p class="dialog-text">Build bounded parallel workflows through Codex and the office team.</p>${loopForm()}`,
  });
}

function diagnosticsPanel(): string {
  return `
  <aside class="diagnostics-panel" id="${R.diagnosticsPanel}" hidden>
    <header class="diagnostics-header">
      <div><h2>Diagnostics</h2><p>Live office state</p></div>
      <button type="button" class="diagnostics-collapse" id="${R.diagnosticsCollapse}" aria-label="Collapse diagnostics">−</button>
    </header>
    <div class="diagnostics-body">
      <div class="diagnostics-fps"><span>Frame rate</span><strong id="${R.diagnosticsFps}">—</strong><small>FPS</small></div>
      <section class="diagnostics-workers">
        <header><h3>Workers</h3><span class="live-mark">● Live</span></header>
        <pre id="${R.diagnosticsWorkers}"></pre>
      </section>
      <ul class="diagnostics-legend">
        <li><span class="legend-swatch legend-points"></span>Interaction points</li>
        <li><span class="legend-swatch legend-labels"></span>Workstation labels</li>
      </ul>
    </div>
  </aside>`;
}

/** The page skeleton: every region of the office view, in page order, empty where others fill it. */
export function pageTemplate(): string {
  return `
  <canvas class="office-canvas" id="${R.canvas}" touch-action="none"></canvas>
  <div class="world-overlay" id="${R.worldOverlay}" aria-hidden="true"></div>${topBar()}
  <aside class="worker-panel" id="${R.workerPanel}" aria-live="polite"></aside>
  <button type="button" class="panel-toggle" id="${R.panelToggle}" title="Collapse worker panel" aria-label="Collapse worker panel">›</button>${resultDialog()}${templateDialog()}${loopDialog()}
  <input type="file" class="face-file-input" id="${R.faceFileInput}" accept="image/png,image/webp" hidden />${diagnosticsPanel()}
  <div class="toast-container" id="${R.toastContainer}" aria-live="polite"></div>
`;
}
