import { SettingsKeys, type Settings } from './settings';

const FORMER_OFFICE_NAME = 'Quorvane';
const OFFICE_NAME = 'Tellaro';

/** Offices saved under the product's former default name take the new one. */
export function migrateOfficeName(settings: Settings): void {
  if (settings.readText(SettingsKeys.officeName) === FORMER_OFFICE_NAME) {
    settings.writeText(SettingsKeys.officeName, OFFICE_NAME);
  }
}
