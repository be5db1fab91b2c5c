// Everything the office studio needs beyond the office itself, loaded with its first opening.
export { OfficeStudio } from '../world/studio/office-studio';
export { studioTab } from '../hub/studio/studio-tab';
export { indexedDbModelStore } from './indexeddb-model-store';
