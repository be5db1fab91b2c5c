import { readText, SettingsKeys, writeText } from './settings';

const FORMER_OFFICE_NAME = 'Quorvane';
const OFFICE_NAME = 'Tellaro';

/** Offices saved under the product's former default name take the new one. */
export function migrateOfficeName(): void {
  if (readText(SettingsKeys.officeName) === FORMER_OFFICE_NAME) {
    writeText(SettingsKeys.officeName, OFFICE_NAME);
  }
}
