export interface LazyPartOptions<T> {
  /** Loads the part's chunk and makes the part; called at the first use. */
  load: () => Promise<T>;
  /** A load failed: say so to the user. The next use tries again. */
  failed: (error: unknown) => void;
}

/**
 * A rarely opened part of the view (a dialog, an editor, a settings section)
 * that lives in its own chunk, so the office's first load does not carry it.
 * It is loaded and made once, at its first use; a load that failed is
 * forgotten, so opening it again retries instead of failing for good.
 */
export class LazyPart<T> {
  private loading: Promise<T> | undefined;
  private part: T | undefined;

  constructor(private readonly options: LazyPartOptions<T>) {}

  /** The part when it has been made, for calls that have nothing to do before (closing, hiding). */
  get current(): T | undefined {
    return this.part;
  }

  /** The part, loaded first when needed; rejects when the load fails. */
  get(): Promise<T> {
    this.loading ??= this.options.load().then(
      (part) => (this.part = part),
      (error: unknown) => {
        this.loading = undefined;
        throw error;
      },
    );
    return this.loading;
  }

  /** Runs `action` with the part, at once when it is made, else once it is; a failed load is reported instead. */
  use(action: (part: T) => void): void {
    if (this.part !== undefined) return action(this.part);
    this.get().then(action, (error: unknown) => this.options.failed(error));
  }
}
