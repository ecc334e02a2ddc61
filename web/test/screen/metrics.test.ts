import { expect, test } from 'vitest';
import { blank_product, normalize_product, type ProductRecord } from '../../src/model/product';
import { library_metrics } from '../../src/screen/metrics';

const product = (members: Partial<ProductRecord>) => normalize_product({ ...blank_product(), ...members });

test('metrics count every record, the sendable ones, the unsynced ones and the stock value', () => {
  const library = [
    product({ name: 'a', base_price: 2.5, stock: 4, sync_status: 'synced' }),
    product({ name: '', base_price: 10, stock: 1, sync_status: 'queued' }),
    product({ name: '   ', base_price: -3, stock: 2, sync_status: 'error' }),
    product({ name: 'b', base_price: 1, stock: 0, sync_status: 'archived' }),
  ];
  expect(library_metrics(library)).toEqual({ total: 4, ready: 2, queued: 3, value: 10 + 10 - 6 });
  expect(library_metrics([])).toEqual({ total: 0, ready: 0, queued: 0, value: 0 });
});
