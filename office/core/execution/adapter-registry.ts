import type { ExecutionAdapter } from './execution-types';

/** The execution adapters of the office, in registration order; first match wins. */
export class AdapterRegistry {
  private readonly adapters = new Map<string, ExecutionAdapter>();

  /** A second adapter with the same id takes the first one's place (Map keeps the slot). */
  register(adapter: ExecutionAdapter): void {
    this.adapters.set(adapter.id, adapter);
  }

  findFor(capability: string): ExecutionAdapter | undefined {
    for (const adapter of this.adapters.values()) {
      if (adapter.capabilities.includes(capability)) return adapter;
    }
    return undefined;
  }

  getById(id: string): ExecutionAdapter | undefined {
    return this.adapters.get(id);
  }

  getAll(): ExecutionAdapter[] {
    return [...this.adapters.values()];
  }
}
