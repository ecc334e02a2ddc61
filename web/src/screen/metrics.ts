import type { ProductRecord } from '../model/product';
import { is_sendable } from '../supplier/client';

export interface Metrics {
  total: number;
  ready: number;
  queued: number;
  value: number;
}

export function library_metrics(library: readonly ProductRecord[]): Metrics {
  let ready = 0;
  let queued = 0;
  let value = 0;
  for (const record of library) {
    if (is_sendable(record)) ready += 1;
    if (record.sync_status !== 'synced') queued += 1;
    value += record.stock * record.base_price;
  }
  return { total: library.length, ready, queued, value };
}
