import { SettingsKeys, type Settings } from '../settings';

/** On unless the user switched it off. */
export function desktopNotificationsEnabled(settings: Settings): boolean {
  return settings.readText(SettingsKeys.desktopNotifications) !== 'off';
}

export function setDesktopNotifications(settings: Settings, on: boolean): void {
  settings.writeText(SettingsKeys.desktopNotifications, on ? 'on' : 'off');
}
