/**
 * The text a failure carries for the user, or the action's own fallback when it carries none. Errors of the web view
 * (such as a DOMException from another realm) are read by their message, not by their class.
 */
export function failure_message(error: unknown, fallback: string): string {
  if (typeof error === 'string') return error || fallback;
  if (typeof error === 'object' && error !== null && 'message' in error) {
    const { message } = error;
    if (typeof message === 'string' && message !== '') return message;
  }
  return fallback;
}
