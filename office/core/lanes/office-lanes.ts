import { LaneProfileTable } from './lane-profile-table';

/**
 * The view's one lane profile table. The panel, the hub and the managed-state
 * sync all read and extend this same table during the view's lifetime.
 */
export const officeLaneProfiles = new LaneProfileTable();
