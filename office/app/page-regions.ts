/**
 * Element ids of the page skeleton's regions. The panel, the dialogs' owners
 * and the tests find each region by these ids.
 */
export const PageRegions = {
  canvas: 'office-canvas',
  worldOverlay: 'world-overlay',
  topBar: 'top-bar',
  versionBadge: 'app-version',
  officeButton: 'open-office-overview',
  metricWorkers: 'metric-workers',
  metricActive: 'metric-active',
  metricCompleted: 'metric-completed',
  workerPanel: 'worker-panel',
  panelToggle: 'worker-panel-toggle',
  resultDialog: 'result-dialog',
  resultClose: 'result-close',
  resultBackdrop: 'result-backdrop',
  resultWorker: 'result-worker',
  resultTime: 'result-time',
  resultStatus: 'result-status',
  resultBrief: 'result-brief',
  resultWorkspaceSection: 'result-workspace-section',
  resultWorkspace: 'result-workspace',
  resultText: 'result-text',
  templateDialog: 'template-dialog',
  templateClose: 'template-close',
  templateBackdrop: 'template-backdrop',
  templateForm: 'template-form',
  loopDialog: 'loop-dialog',
  loopClose: 'loop-close',
  loopBackdrop: 'loop-backdrop',
  loopForm: 'loop-form',
  faceFileInput: 'face-file-input',
  diagnosticsPanel: 'diagnostics-panel',
  diagnosticsCollapse: 'diagnostics-collapse',
  diagnosticsFps: 'diagnostics-fps',
  diagnosticsWorkers: 'diagnostics-workers',
  toastContainer: 'toast-container',
} as const;

export const DEFAULT_VERSION_TEXT = 'v0.2.28';
