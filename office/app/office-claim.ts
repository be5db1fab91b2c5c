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
/** A hand-over request older than this may already have been followed by a steal: too late to write. */
const FLUSH_WITHIN_MS = 2000;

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
    hold(options, environment, channel, { ifAvailable: true }, (granted) => {
      answer(granted);
      return granted;
    });
  });
  if (held) {
    options.start();
    return 'office';
  }
  showElsewhere(options, environment, channel);
  return 'elsewhere';
}

/**
 * Asks for the office's lock and, once granted, keeps it until another page asks for the office.
 * `granted` hears whether the lock came (always true unless `ifAvailable`) and answers whether to keep it.
 * A lock taken away without asking (a page that found this one unresponsive stole it) stops this
 * page's writes at once and reloads it into the notice: the other page is the office now.
 */
function hold(
  options: OfficeClaimOptions,
  environment: ClaimEnvironment,
  channel: BroadcastChannel | undefined,
  request: LockOptions,
  granted: (granted: boolean) => boolean,
): Promise<void> {
  let holding = false;
  return environment
    .locks!.request(LOCK_NAME, request, (lock) => {
      if (!granted(lock !== null) || !lock) return undefined;
      holding = true;
      return untilHandOver(options, environment, channel);
    })
    .catch(() => {
      if (!holding) return;
      options.stopWriting();
      environment.reload();
    });
}

/**
 * Resolves, releasing the lock, when another page asks for the office: what this page holds is
 * written first, unless the request is so old that the asking page may have taken the office
 * already (this page was frozen) and read the storage: then it writes nothing more.
 */
function untilHandOver(options: OfficeClaimOptions, environment: ClaimEnvironment, channel: BroadcastChannel | undefined): Promise<void> {
  return new Promise<void>((release) => {
    channel?.addEventListener('message', (event: MessageEvent) => {
      const asked = event.data as { type?: unknown; sentAt?: unknown } | null;
      if (asked?.type !== HAND_OVER) return;
      const age = Date.now() - (typeof asked.sentAt === 'number' ? asked.sentAt : 0);
      if (age < FLUSH_WITHIN_MS) options.flush();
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
  let started = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const begin = (granted: boolean): boolean => {
    clearTimeout(timer);
    if (granted && !started) {
      started = true;
      options.root.replaceChildren();
      options.start();
    }
    return granted;
  };
  const controller = new AbortController();
  // Aborting a request that still waits rejects it; the stealing request below then takes over.
  const asked = hold(options, environment, channel, { signal: controller.signal }, begin);
  channel?.postMessage({ type: HAND_OVER, sentAt: Date.now() });
  timer = setTimeout(() => {
    if (started) return;
    controller.abort();
    void hold(options, environment, channel, { steal: true }, begin);
  }, HAND_OVER_WAIT_MS);
  await asked;
}
