/**
 * Element ids of the page regions the panel drives: the app's page skeleton
 * lays them out, the panel and its dialogs find them by these ids.
 */
export const PanelRegions = {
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
  diagnosticsPanel: 'diagnostics-panel',
  diagnosticsCollapse: 'diagnostics-collapse',
  diagnosticsFps: 'diagnostics-fps',
  diagnosticsWorkers: 'diagnostics-workers',
  toastContainer: 'toast-container',
} as const;
