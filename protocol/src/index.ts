// The wire contract between the office view and the companion. Modules
// without schemas (task-types, capabilities, paths, office-event-families,
// office-workers) import no schema code; a bundle that only needs their
// constants should import them by their own path, e.g.
// "@tellaro/protocol/capabilities".
export * from './task-types.js';
export * from './capabilities.js';
export * from './paths.js';
export * from './office-event-families.js';
export * from './office-workers.js';
export * from './common.js';
export * from './execution-request.js';
export * from './execution-events.js';
export * from './office-events.js';
export * from './captures.js';
export * from './pickers.js';
export * from './tunnel.js';
export * from './status.js';
export * from './local-api-secret.js';
export * from './workspace-tools.js';
export * from './git-lanes.js';
export * from './campaigns.js';
export * from './office-workstations.js';
export * from './office-commands.js';
export * from './worker-identity.js';
