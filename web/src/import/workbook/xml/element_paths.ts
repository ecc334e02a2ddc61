import type { NameScope } from './part_filter';
import type { PartHandlers } from './part_handlers';

export type ElementAction = (attributes: Record<string, string>, names: NameScope) => void;

/**
 * Handlers for a small part that act on elements by their place: each key is a path of local names from the root,
 * such as `workbook/sheets/sheet`, so that an element of the same name elsewhere is never taken for it.
 */
export function at_paths(actions: ReadonlyMap<string, ElementAction>): PartHandlers {
  const paths: string[] = [];
  return {
    open(name, attributes, names) {
      const path = paths.length === 0 ? name : `${paths[paths.length - 1]}/${name}`;
      paths.push(path);
      actions.get(path)?.(attributes, names);
    },
    close() {
      paths.pop();
    },
  };
}
