import { html, type TemplateResult } from 'lit-html';
import { SettingsKeys, type Settings } from '../../core/settings';
import type { ProfileField } from '../hub-state';

export const PROFILE_KEYS: Record<ProfileField, string> = {
  name: SettingsKeys.officeName,
  company: SettingsKeys.company,
  purpose: SettingsKeys.purpose,
  mission: SettingsKeys.mission,
};

export const DEFAULT_OFFICE_NAME = 'Tellaro';
export const DEFAULT_COMPANY_LINE = 'Spatial controller for real AI execution';

/** The header's title and subtitle: defaults also when a stored value is empty. */
export function officeHeading(settings: Settings): { title: string; subtitle: string } {
  return {
    title: settings.readText(PROFILE_KEYS.name) || DEFAULT_OFFICE_NAME,
    subtitle: settings.readText(PROFILE_KEYS.company) || DEFAULT_COMPANY_LINE,
  };
}

/** A field's shown value: what was typed, else what is stored; only an absent name shows the default. */
export function profileValue(settings: Settings, draft: Partial<Record<ProfileField, string>>, field: ProfileField): string {
  const typed = draft[field];
  if (typed !== undefined) return typed;
  const stored = settings.readText(PROFILE_KEYS[field]);
  if (stored === null || stored === undefined) return field === 'name' ? DEFAULT_OFFICE_NAME : '';
  return stored;
}

export interface SettingsModel {
  value(field: ProfileField): string;
  typed(field: ProfileField, value: string): void;
  save(): void;
  /** The "Keyboard Commands" launcher: opens the command center. */
  openCommands(): void;
  /** Desktop notifications while the window is hidden or not focused; kept in the settings. */
  notifications: boolean;
  setNotifications(on: boolean): void;
}

export function settingsTab(m: SettingsModel): TemplateResult {
  const input = (field: ProfileField) => (e: Event) => m.typed(field, (e.target as HTMLInputElement).value);
  return html`<section class="hub-section" data-hub-settings>
    <header class="hub-section-head"><h3>Office Profile</h3><span class="hub-tag">Local settings</span></header>
    <label>Office name<input type="text" name="office-name" .value=${m.value('name')} @input=${input('name')} /></label>
    <label>Company<input type="text" name="office-company" placeholder="Company or organization"
      .value=${m.value('company')} @input=${input('company')} /></label>
    <label>Purpose<textarea name="office-purpose" placeholder="What is this office responsible for?"
      .value=${m.value('purpose')} @input=${input('purpose')}></textarea></label>
    <label>Mission<textarea name="office-mission" placeholder="What should this workforce accomplish?"
      .value=${m.value('mission')} @input=${input('mission')}></textarea></label>
    <button type="button" class="primary" data-action="save-office-profile" @click=${m.save}>Save office profile</button>
  </section>
  <section class="hub-section" data-hub-notifications>
    <header class="hub-section-head"><h3>Notifications</h3><span class="hub-tag">Local settings</span></header>
    <label class="hub-switch"><input type="checkbox" name="desktop-notifications" .checked=${m.notifications}
      @change=${(e: Event) => m.setNotifications((e.target as HTMLInputElement).checked)} />
      Desktop notifications when a worker finishes, fails or waits for you while the office is hidden</label>
  </section>
  <button type="button" class="hub-card hub-launcher" data-action="open-keyboard-commands" @click=${m.openCommands}>
    <span class="hub-glyph">⌨</span><div><strong>Keyboard Commands</strong>
      <small>Customize Office Studio controls with familiar key-remapping.</small></div><span>Configure →</span>
  </button>`;
}
