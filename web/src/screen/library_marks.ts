import { with_members } from '../model/members';
import type { ProductRecord } from '../model/product';

export const SYNCED_MESSAGE = '已同步到线上';

/**
 * Marks the records a successful sync carried, found again by id in the library of the moment. A record whose
 * `updated_at` moved while the request was in flight was changed after the service got its earlier version: it keeps
 * its own status, so the change is not reported as synced.
 */
export function mark_synced(library: readonly ProductRecord[], sent: readonly ProductRecord[], stamp: string): ProductRecord[] {
  const sent_versions = new Map<unknown, unknown>(sent.map((record) => [record.id, record.updated_at]));
  return library.map((record) => {
    if (!sent_versions.has(record.id) || sent_versions.get(record.id) !== record.updated_at) return record;
    return with_members(record, { sync_status: 'synced', sync_message: SYNCED_MESSAGE, synced_at: stamp });
  });
}

/** Marks the records that were queued when the failed sync began, found again by id, as failed with its text. */
export function mark_failed(library: readonly ProductRecord[], queued_ids: ReadonlySet<unknown>, message: string): ProductRecord[] {
  return library.map((record) =>
    queued_ids.has(record.id) ? with_members(record, { sync_status: 'error', sync_message: message }) : record,
  );
}

export function queued_ids(library: readonly ProductRecord[]): Set<unknown> {
  return new Set(library.filter((record) => record.sync_status === 'queued').map((record) => record.id));
}
