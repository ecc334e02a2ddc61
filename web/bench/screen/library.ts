import { blank_product, type ProductRecord } from '../../src/model/product';

const WORDS = ['钳子', '锤子', '扳手', '螺丝刀', '卷尺', '电钻', '砂纸', '胶带', '手套', '水平仪'];
const SPANISH = ['alicates', 'martillo', 'llave', 'destornillador', 'cinta métrica', 'taladro', 'lija', 'cinta', 'guantes', 'nivel'];

/** A typical product: Chinese and Spanish names, a barcode, three priced tiers, no local image. */
export function typical_product(n: number): ProductRecord {
  const record = blank_product();
  const word = n % WORDS.length;
  return {
    ...record,
    barcode: String(8430000000000 + n),
    product_number: `TOOL-${n}`,
    sku: `TOOL-${n}`,
    name: `家用${WORDS[word]}三件套 ${n}`,
    spanish_name: `Juego de ${SPANISH[word]} ${n}`,
    case_pack: '48套/箱',
    stock: 100 + (n % 50),
    base_price: 2.5 + (n % 100) / 10,
    retail_price: 4.99,
    cost_price: 1.8,
    price_tiers: [
      { min_quantity: 100, unit_price: 2.4 },
      { min_quantity: 300, unit_price: 2.2 },
      { min_quantity: 600, unit_price: 2 },
    ],
    sync_status: 'queued',
  };
}

export function typical_library(count: number): ProductRecord[] {
  return Array.from({ length: count }, (_, n) => typical_product(n));
}
