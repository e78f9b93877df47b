// Reading JSON the page did not make: a plain object to read fields of, or
// an empty one in place of anything else, so a missing or malformed field
// reads as undefined instead of failing.
export type Bag = Record<string, unknown>;

export function isBag(value: unknown): value is Bag {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** The value when it is a plain object, else an empty one. */
export function bag(value: unknown): Bag {
  return isBag(value) ? value : {};
}
