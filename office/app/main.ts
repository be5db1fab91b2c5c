// The office's typeface ships with the view, so every machine renders it alike.
import '@fontsource-variable/dm-sans';
import { AppController } from './app-controller';
import { migrateOfficeName } from '../core/name-migration';
import { installCompanionFetch } from './routing';

// Load-time sequence: route companion requests, migrate stored data, then start the office.
installCompanionFetch();
migrateOfficeName();

const root = document.getElementById('app');
if (!root) throw new Error('Application root not found');
new AppController(root).start();
