// The office's typeface ships with the view, so every machine renders it alike.
import '@fontsource-variable/dm-sans';
import { migrateOfficeName } from '../core/name-migration';
import { AppController } from './app-controller';
import { browserSettings } from './browser-settings';
import { installCompanionFetch } from './routing';

// Load-time sequence: route companion requests, migrate stored data, then start the office.
installCompanionFetch();
const settings = browserSettings();
migrateOfficeName(settings);

const root = document.getElementById('app');
if (!root) throw new Error('Application root not found');
new AppController({ root, settings }).start();
