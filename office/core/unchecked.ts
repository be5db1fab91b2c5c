/** Every key that some member of the union T has. */
type KeysOfUnion<T> = T extends unknown ? keyof T : never;

/** What the members of T that have the key K hold there. */
type ValueAt<T, K extends PropertyKey> = T extends unknown ? (K extends keyof T ? T[K] : never) : never;

type UncheckedField<V> = V extends readonly unknown[] ? unknown : V extends object ? Unchecked<V> : unknown;

/**
 * The shape of T with every field optional and of unknown type, nested
 * objects included: for data that claims to follow the wire contract but that
 * nothing has checked. The field names still come from the contract, so a
 * field it renames or drops fails to compile where it is read.
 */
export type Unchecked<T> = { [K in KeysOfUnion<T>]?: UncheckedField<NonNullable<ValueAt<T, K>>> };
