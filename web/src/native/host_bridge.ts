import bridge_names from './bridge_names.json';

// The host's bridge lives in a script world of its own, which shares the document with the page but no script
// objects: the page speaks to it with events on the document whose details are JSON texts. The host reads the
// events' names from the same file.
const PROBE_EVENT = bridge_names.probe_event;
const REQUEST_EVENT = bridge_names.request_event;
const REPLY_EVENT = bridge_names.reply_event;

/** Whether the desktop host's bridge is there: it cancels the probe event, which nothing else in the page does. */
export function host_bridge_present(): boolean {
  if (typeof document === 'undefined' || window.top !== window) return false;
  return !document.dispatchEvent(new CustomEvent(PROBE_EVENT, { cancelable: true }));
}

interface Reply {
  id: number;
  ok: boolean;
  value?: unknown;
  error?: string;
}

function is_reply(value: unknown): value is Reply {
  return typeof value === 'object' && value !== null && typeof (value as Reply).id === 'number';
}

let next_id = 1;
let listening = false;
const waiting = new Map<number, { resolve: (value: unknown) => void; reject: (error: Error) => void }>();

function on_reply(event: Event): void {
  let reply: unknown;
  try {
    reply = JSON.parse(String((event as CustomEvent).detail));
  } catch {
    return;
  }
  if (!is_reply(reply)) return;
  const caller = waiting.get(reply.id);
  if (!caller) return;
  waiting.delete(reply.id);
  if (reply.ok) caller.resolve(reply.value);
  else caller.reject(new Error(reply.error ?? ''));
}

/** Asks the host to run one of the application's own commands; rejects with the host's text when it refuses. */
export function call_host(command: string, payload: Record<string, unknown> = {}): Promise<unknown> {
  if (!listening) {
    document.addEventListener(REPLY_EVENT, on_reply);
    listening = true;
  }
  const id = next_id++;
  return new Promise((resolve, reject) => {
    waiting.set(id, { resolve, reject });
    document.dispatchEvent(new CustomEvent(REQUEST_EVENT, { detail: JSON.stringify({ id, cmd: command, payload }) }));
  });
}
