let last_write: Promise<unknown> = Promise.resolve();

/**
 * Runs writes that wait (on the room check) one after another, in the order they were asked for, so that the one
 * asked for last is the one that lands last, whatever the others' outcomes.
 */
export function in_order<T>(write: () => Promise<T>): Promise<T> {
  const run = last_write.then(write, write);
  last_write = run.catch(() => undefined);
  return run;
}
