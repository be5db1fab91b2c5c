// The office's typeface and the symbols it lacks ship with the view, so every machine renders them alike.
import '@fontsource-variable/dm-sans';
import '../static/fonts/tellaro-symbols.css';
import { migrateOfficeName } from '../core/name-migration';
import { AppController, type OfficeApp } from './app-controller';
import { browserSettings, pageStore } from './browser-settings';
import { installCompanionAccess } from './companion-access';
import { claimOffice } from './office-claim';

// Load-time sequence: route companion requests (taking the secret out of the address at once),
// then, once this page is the office, migrate stored data and start the office.
const companion = installCompanionAccess();
const store = pageStore();
const settings = browserSettings(store);

const root = document.getElementById('app');
if (!root) throw new Error('Application root not found');
let app: OfficeApp | undefined;
void claimOffice({
  root,
  start: () => {
    migrateOfficeName(settings);
    app = new AppController({ root, settings, companion }).start();
  },
  flush: () => {
    app?.scheduler.abandonRunning();
    app?.loops.flush();
  },
  stopWriting: () => store.close(),
});
