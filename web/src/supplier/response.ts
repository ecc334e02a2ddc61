import { is_json_object, own_member, type JsonObject } from '../model/members';

/**
 * The answer's body as an object. A body that cannot be read, is not JSON, or is JSON but not an object reads as
 * an empty object, so reading never fails a request by itself.
 */
export async function read_answer_body(response: Response): Promise<JsonObject> {
  let value: unknown;
  try {
    value = JSON.parse(await response.text());
  } catch {
    return {};
  }
  return is_json_object(value) ? value : {};
}

/**
 * A member usable as a failure text: a non-empty text. A number, list or object in its place says nothing a user
 * can read ("42", "[object Object]"), so it is passed over and the next choice applies.
 */
export function nonempty_text(value: unknown): string | undefined {
  return typeof value === 'string' && value !== '' ? value : undefined;
}

/** The sync's failure text from the answer: the first `errors` element's `message`, else `error`. */
export function sync_failure_text(body: JsonObject): string | undefined {
  const errors = own_member(body, 'errors');
  const first: unknown = Array.isArray(errors) ? errors[0] : undefined;
  const message = is_json_object(first) ? nonempty_text(own_member(first, 'message')) : undefined;
  return message ?? nonempty_text(own_member(body, 'error'));
}
