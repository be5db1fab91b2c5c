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

export const DEFAULT_VERSION_TEXT = 'v0.2.28';
