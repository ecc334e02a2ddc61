// The sync sends the whole sendable library in one body; this shows what building that body costs as the library grows.
import { bench, describe } from 'vitest';
import { normalize_product, storage_form } from '../../src/model/product';
import { is_sendable, to_sync_item } from '../../src/supplier/payload';

function library(size: number) {
  return Array.from({ length: size }, (_, i) =>
    normalize_product({
      name: `商品 ${i}`, barcode: String(8410000000000 + i), product_number: `P-${i}`, base_price: 1 + i / 100,
      retail_price: 2.5, description: '描述'.repeat(20), image_data_url: 'data:image/png;base64,' + 'A'.repeat(2000),
      price_tiers: [{ min_quantity: 100, unit_price: 1.2 }, { min_quantity: 300, unit_price: 0 }],
    }),
  );
}

for (const size of [100, 10_000]) {
  const records = library(size);
  const body = storage_form({ products: records.filter(is_sendable).map(to_sync_item) });
  describe(`${size} records, body ${(new TextEncoder().encode(body).length / 1024).toFixed(0)} KiB`, () => {
    bench('sync body', () => {
      storage_form({ products: records.filter(is_sendable).map(to_sync_item) });
    });
  });
}
