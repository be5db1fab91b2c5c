import hosting from '../../hosting.json';

interface ShellBridge {
  invoke(command: string, ...args: unknown[]): Promise<unknown>;
}

/**
 * Asks the shell for the application version when the page is marked as
 * hosted; any failure keeps the badge's default text.
 */
export async function showShellVersion(
  badge: HTMLElement | null,
  global: Record<string, unknown> = globalThis as unknown as Record<string, unknown>,
): Promise<void> {
  if (!badge || global[hosting.hostedFlag] !== true) return;
  try {
    const bridge = global[hosting.bridgeObject] as ShellBridge | undefined;
    const version = await bridge?.invoke('app_version');
    if (typeof version === 'string' && version) badge.textContent = `v${version}`;
  } catch {
    // Not answered: the skeleton's version stays.
  }
}
