/**
 * One page at a time is the office. The office is more than its stored records: it
 * schedules loops, drives task streams and marks a task it finds running at load as
 * cut off. Two live pages on one storage would run each scheduled loop twice and each
 * would rewrite whole keys from its own memory, so the later writer erased the other's
 * records. A second page therefore says the office is open elsewhere and starts
 * nothing; "Use here" asks the office page to hand over, which makes that page write
 * what it still holds, stop writing and reload into the same notice.
 */

const LOCK_NAME = 'quorvane.office';
const CHANNEL_NAME = 'quorvane.office';
const HAND_OVER = 'hand-over';
/** A page that does not answer (frozen, hung) loses the office after this long all the same. */
const HAND_OVER_WAIT_MS = 4000;

export const ELSEWHERE_TITLE = 'The office is open in another tab';
export const ELSEWHERE_TEXT =
  'The office runs in one tab at a time, so this tab shows and changes nothing. Use here moves it to this tab; tasks running in the other tab stop.';
export const USE_HERE_LABEL = 'Use here';

/** The page facilities the claim uses; the browser's own in the app. */
export interface ClaimEnvironment {
  locks: LockManager | undefined;
  openChannel: (name: string) => BroadcastChannel | undefined;
  reload: () => void;
}

export interface OfficeClaimOptions {
  root: HTMLElement;
  /** Builds the office; called once this page holds it. */
  start: () => void;
  /** Writes what the office still holds in memory, before it stops writing for good. */
  flush: () => void;
  /** Stops every later write of this page. */
  stopWriting: () => void;
  environment?: ClaimEnvironment;
}

function browserEnvironment(): ClaimEnvironment {
  return {
    locks: globalThis.navigator?.locks,
    openChannel: (name) => (typeof BroadcastChannel === 'function' ? new BroadcastChannel(name) : undefined),
    reload: () => location.reload(),
  };
}

/** Starts the office in this page, or shows that another page has it. */
export async function claimOffice(options: OfficeClaimOptions): Promise<'office' | 'elsewhere'> {
  const environment = options.environment ?? browserEnvironment();
  const { locks } = environment;
  // Without the page's lock manager there is no way to tell: the page is the office, as it always was.
  if (!locks) {
    options.start();
    return 'office';
  }
  const channel = environment.openChannel(CHANNEL_NAME);
  const held = await new Promise<boolean>((answer) => {
    void locks.request(LOCK_NAME, { ifAvailable: true }, (lock) => {
      if (!lock) {
        answer(false);
        return undefined;
      }
      answer(true);
      return holdUntilHandOver(options, environment, channel);
    });
  });
  if (held) {
    options.start();
    return 'office';
  }
  showElsewhere(options, environment, channel);
  return 'elsewhere';
}

/** Keeps the lock until another page asks for the office; then hands it over. */
function holdUntilHandOver(options: OfficeClaimOptions, environment: ClaimEnvironment, channel: BroadcastChannel | undefined): Promise<void> {
  return new Promise<void>((release) => {
    channel?.addEventListener('message', (event: MessageEvent) => {
      if (event.data !== HAND_OVER) return;
      options.flush();
      options.stopWriting();
      release();
      environment.reload();
    });
  });
}

function showElsewhere(options: OfficeClaimOptions, environment: ClaimEnvironment, channel: BroadcastChannel | undefined): void {
  const { root } = options;
  root.replaceChildren();
  const notice = document.createElement('section');
  notice.className = 'office-elsewhere';
  notice.setAttribute('data-office-elsewhere', '');
  notice.setAttribute('role', 'alert');
  const title = document.createElement('h2');
  title.textContent = ELSEWHERE_TITLE;
  const text = document.createElement('p');
  text.textContent = ELSEWHERE_TEXT;
  const button = document.createElement('button');
  button.type = 'button';
  button.textContent = USE_HERE_LABEL;
  button.setAttribute('data-action', 'use-office-here');
  button.addEventListener('click', () => {
    button.disabled = true;
    void takeOver(options, environment, channel);
  });
  notice.append(title, text, button);
  root.append(notice);
}

async function takeOver(options: OfficeClaimOptions, environment: ClaimEnvironment, channel: BroadcastChannel | undefined): Promise<void> {
  const locks = environment.locks!;
  let started = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const begin = (): Promise<void> => {
    clearTimeout(timer);
    if (!started) {
      started = true;
      options.root.replaceChildren();
      options.start();
    }
    return holdUntilHandOver(options, environment, channel);
  };
  const controller = new AbortController();
  // Aborting a request that waits rejects it; that is the way to the stealing request below.
  const asked = locks.request(LOCK_NAME, { signal: controller.signal }, begin).catch(() => undefined);
  channel?.postMessage(HAND_OVER);
  timer = setTimeout(() => {
    if (started) return;
    controller.abort();
    void locks.request(LOCK_NAME, { steal: true }, begin);
  }, HAND_OVER_WAIT_MS);
  await asked;
}
