import { PanelRegions } from '../panel/shared/panel-regions';

/**
 * Element ids of the page skeleton's regions: the app's own (the scene, its
 * overlay, the top bar) and those the panel drives. Tests find every region
 * by these ids.
 */
export const PageRegions = {
  canvas: 'office-canvas',
  worldOverlay: 'world-overlay',
  topBar: 'top-bar',
  versionBadge: 'app-version',
  loopDialog: 'loop-dialog',
  loopClose: 'loop-close',
  loopBackdrop: 'loop-backdrop',
  loopForm: 'loop-form',
  faceFileInput: 'face-file-input',
  ...PanelRegions,
} as const;

// The build's own version (the root package.json), shown until the shell answers with its own.
export const DEFAULT_VERSION_TEXT = `v${import.meta.env.TELLARO_VERSION}`;
