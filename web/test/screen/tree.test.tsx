import { afterEach, describe, expect, test, vi } from 'vitest';
import { cleanup } from '@testing-library/react';
import { draw, product, ui } from './harness';

vi.mock('../../src/import/import_file', () => ({ import_file: vi.fn() }));
afterEach(cleanup);

const SESSION = { email: 'shop@example.com', access_token: 't', expires_at: '' };

const ICON_NAMES = [
  'circle-check', 'cloud-upload', 'triangle-alert', 'database', 'file-spreadsheet', 'image',
  'log-in', 'package', 'plus', 'save', 'trash-2', 'upload',
].map((name) => `lucide-${name}`);

/** Each icon as its set name and size; the set may give an icon further alias classes. */
function icon_sizes(root: ParentNode, selector: string): string[] {
  return [...root.querySelectorAll(selector)].map(
    (svg) => `${[...svg.classList].filter((name) => ICON_NAMES.includes(name)).join(' ')}:${svg.getAttribute('width')}`,
  );
}

describe('icons', () => {
  test('every icon has the 24-unit view box, stroke 2 at every size, round ends, no fill and is hidden from assistive tech', () => {
    draw([product({ id: 'a', name: '钳子' })], SESSION);
    const icons = [...document.querySelectorAll('svg')];
    expect(icons.length).toBeGreaterThan(0);
    for (const svg of icons) {
      expect({
        viewBox: svg.getAttribute('viewBox'),
        stroke_width: svg.getAttribute('stroke-width'),
        linecap: svg.getAttribute('stroke-linecap'),
        linejoin: svg.getAttribute('stroke-linejoin'),
        fill: svg.getAttribute('fill'),
        stroke: svg.getAttribute('stroke'),
        hidden: svg.getAttribute('aria-hidden'),
        same_size: svg.getAttribute('width') === svg.getAttribute('height'),
      }).toEqual({
        viewBox: '0 0 24 24',
        stroke_width: '2',
        linecap: 'round',
        linejoin: 'round',
        fill: 'none',
        stroke: 'currentColor',
        hidden: 'true',
        same_size: true,
      });
    }
  });

  test('icons stand at their places and sizes', () => {
    draw([], null);
    expect(icon_sizes(document, '.topbar svg')).toEqual(['lucide-cloud-upload:20']);
    expect(icon_sizes(document, '.metric-grid svg')).toEqual([
      'lucide-database:20', 'lucide-circle-check:20', 'lucide-cloud-upload:20', 'lucide-package:20',
    ]);
    expect(icon_sizes(document, '.product-list svg')).toEqual(['lucide-plus:20', 'lucide-file-spreadsheet:18', 'lucide-package:24']);
    expect(icon_sizes(document, '.editor-actions svg')).toEqual(['lucide-save:18', 'lucide-trash-2:18']);
    expect(icon_sizes(document, '.tier-section svg')).toEqual([
      'lucide-plus:16', 'lucide-trash-2:16', 'lucide-trash-2:16', 'lucide-trash-2:16',
    ]);
    expect(icon_sizes(document, '.side-column svg')).toEqual([
      'lucide-log-in:20', 'lucide-log-in:18', 'lucide-image:20', 'lucide-image:32', 'lucide-upload:18', 'lucide-triangle-alert:20',
    ]);
    cleanup();
    draw([], SESSION);
    expect(icon_sizes(document, '.session-box svg')).toEqual(['lucide-circle-check:20']);
  });
});

describe('element tree', () => {
  test('buttons are plain buttons except the sign-in submit; choosers carry only type, accept and change', () => {
    draw([product({ id: 'a', name: '钳子' })]);
    const types = [...document.querySelectorAll('button')].map((button) => button.getAttribute('type'));
    expect(types.filter((type) => type !== 'button')).toEqual(['submit']);
    const choosers = [...document.querySelectorAll('input[type=file]')].map((input) =>
      [...input.attributes].map((attribute) => `${attribute.name}=${attribute.value}`).sort(),
    );
    expect(choosers).toEqual([['accept=.xlsx,.csv', 'type=file'], ['accept=image/*', 'type=file']]);
  });

  test('labelled fields carry placeholder, step and min only when given', () => {
    draw([product({ id: 'a', name: '钳子', deadline: 'soon' })]);
    const fields = [...document.querySelectorAll('.form-grid .field input')].map((input) =>
      ['type', 'inputmode', 'placeholder', 'min', 'step'].map((name) => input.getAttribute(name) ?? '-').join(' '),
    );
    expect(fields).toEqual([
      'text - 8430000000012 - -',
      'text - TOOL-PLIERS-3 - -',
      'text - 家用钳子三件套 - -',
      'text - Juego de alicates 3 piezas - -',
      'text decimal - - 0.01',
      'text decimal - - 0.01',
      'text decimal - 0 0.01',
      'text decimal - 0 -',
      'text - 48套/箱 - -',
      'text decimal - 1 -',
      'text decimal - 1 -',
      'date - - - -',
      'text decimal - 0 0.1',
      'text decimal - 0 0.1',
    ]);
    expect((document.querySelectorAll('.form-grid .field input')[11] as HTMLInputElement).value).toBe('');
    const login = [...document.querySelectorAll('.login-form input')].map((input) =>
      ['type', 'autocomplete', 'placeholder'].map((name) => input.getAttribute(name)).join(' '),
    );
    expect(login).toEqual(['email email 供应商邮箱', 'password current-password 密码']);
  });

  test('the row shows its money and code line; the empty library shows the empty state and 0,00 €', () => {
    draw([product({ id: 'a', name: '钳子', product_number: 'P-1', base_price: 12345, stock: 1, sync_status: 'error' })]);
    const row = document.querySelector('.product-row')!;
    expect([row.querySelector('small')?.textContent, row.querySelector('b')?.textContent]).toEqual([
      'P-1 · 同步错误', '12.345,00\u00a0€',
    ]);
    expect([...document.querySelectorAll('.metric-grid strong')].map((value) => value.textContent)).toEqual([
      '1', '1', '1', '12.345,00\u00a0€',
    ]);
    cleanup();
    draw([]);
    expect(document.querySelector('.empty-state p')?.textContent).toBe('还没有本地商品');
    expect(document.querySelector('.metric-grid article:last-child strong')?.textContent).toBe('0,00\u00a0€');
    expect(document.querySelector('.product-row.active')).toBeNull();
  });

  test('a large library draws its first rows in order, the first one active, above a spacer for the rest', () => {
    const library = Array.from({ length: 1000 }, (_, index) => product({ id: `p${index}`, name: `商品 ${index}` }));
    draw(library);
    const drawn = ui.row_names();
    expect(drawn.length).toBeGreaterThan(0);
    expect(drawn.length).toBeLessThan(100);
    expect(drawn).toEqual(library.slice(0, drawn.length).map((record) => record.name));
    expect(ui.active_name()).toBe('商品 0');
    const below = document.querySelector('.product-scroll')!.lastElementChild as HTMLElement;
    expect([below.className, below.getAttribute('aria-hidden'), parseFloat(below.style.height) > 0]).toEqual(['', 'true', true]);
  });

  test('a stored library that repeats ids draws every record in its place, each under a key of its own', () => {
    const warned = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    // "a#1" is an id of its own, and also what the second "a" would be keyed as.
    const ids = ['a', 'b', 'a', 'a#1', 'a', 'b'];
    draw(ids.map((id, index) => product({ id, name: `${id} ${index}` })));
    expect(ui.row_names()).toEqual(ids.map((id, index) => `${id} ${index}`));
    expect(warned.mock.calls.filter(([text]) => String(text).includes('same key'))).toEqual([]);
    warned.mockRestore();
  });
});
