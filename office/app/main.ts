// The office's typeface ships with the view, so every machine renders it alike.
import '@fontsource-variable/dm-sans';
import { migrateOfficeName } from '../core/name-migration';
import { AppController } from './app-controller';
import { browserSettings } from './browser-settings';
import { installCompanionAccess } from './companion-access';

// Load-time sequence: route companion requests (taking the secret out of the address at once),
// migrate stored data, then start the office.
const companion = installCompanionAccess();
const settings = browserSettings();
migrateOfficeName(settings);

const root = document.getElementById('app');
if (!root) throw new Error('Application root not found');
new AppController({ root, settings, companion }).start();
