import type { NameScope } from './part_filter';

/** What both XML readers tell about a part, element by element. */
export interface PartHandlers {
  /** An element by its local name; `names` resolves the prefixes in force at it. */
  open: (name: string, attributes: Record<string, string>, names: NameScope) => void;
  close: (name: string) => void;
  /** Character data, entities decoded; CDATA sections arrive here as well. */
  text?: (text: string) => void;
}

/** The element's name without its namespace prefix: parts may spell `x:row` as well as `row`. */
export function local(name: string): string {
  const colon = name.indexOf(':');
  return colon < 0 ? name : name.slice(colon + 1);
}
