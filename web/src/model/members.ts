export type JsonObject = Record<string, unknown>;

export function is_json_object(value: unknown): value is JsonObject {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export function has_member(value: JsonObject, key: string): boolean {
  return Object.hasOwn(value, key);
}

/** The value's own member, never one inherited from the object prototype. */
export function own_member(value: JsonObject, key: string): unknown {
  return has_member(value, key) ? value[key] : undefined;
}

/** Sets a member as plain data, so that a stored key such as "__proto__" stays an ordinary member. */
export function set_member(target: JsonObject, key: string, value: unknown): void {
  Object.defineProperty(target, key, { value, writable: true, enumerable: true, configurable: true });
}

/** A copy of an object with some members replaced, keeping every member's place. */
export function with_members<T extends JsonObject>(value: T, patch: Partial<T>): T {
  const copy = {} as T;
  for (const key of Object.keys(value)) set_member(copy, key, value[key]);
  for (const key of Object.keys(patch)) set_member(copy, key, (patch as JsonObject)[key]);
  return copy;
}
