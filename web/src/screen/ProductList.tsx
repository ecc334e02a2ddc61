import { memo, useMemo } from 'react';
import { FileSpreadsheet, Package, Plus } from 'lucide-react';
import type { ProductRecord } from '../model/product';
import { FileChooser, PanelHead } from './fields';
import { format_money } from './format_money';
import { code_line, shown_text } from './text_forms';
import { useRowWindow } from './use_row_window';

interface ProductRowProps {
  record: ProductRecord;
  active: boolean;
  on_select: (id: string) => void;
}

const ProductRow = memo(function ProductRow({ record, active, on_select }: ProductRowProps) {
  return (
    <button type="button" className={active ? 'product-row active' : 'product-row'} onClick={() => on_select(record.id)}>
      <span className={`status-dot ${shown_text(record.sync_status)}`} />
      <span>
        <strong>{shown_text(record.name)}</strong>
        <small>{code_line(record)}</small>
      </span>
      <b>{format_money(record.base_price)}</b>
    </button>
  );
});

/**
 * Row keys: the record's id, with a counter for an id that a foreign stored library repeats; no two rows share one.
 * One look-up for each id that is not repeated, since the list of a large import is keyed in one task.
 */
function row_keys(library: readonly ProductRecord[]): string[] {
  const seen = new Set<string>();
  let repeats: Map<string, number> | null = null;
  const keys = new Array<string>(library.length);
  for (let i = 0; i < library.length; i += 1) {
    const id = shown_text(library[i].id);
    const before = seen.size;
    seen.add(id);
    if (seen.size !== before) {
      keys[i] = id;
      continue;
    }
    // A repeat's key passes over any taken by another record, whose id may itself look like a repeat's key.
    repeats ??= new Map();
    let count = repeats.get(id) ?? 0;
    let key: string;
    do {
      count += 1;
      key = `${id}#${count}`;
    } while (seen.has(key));
    repeats.set(id, count);
    seen.add(key);
    keys[i] = key;
  }
  return keys;
}

interface ProductRowsProps {
  library: readonly ProductRecord[];
  selected_id: string;
  on_select: (id: string) => void;
}

/** The rows around the scroll position, between two spacers that stand for the rows above and below them. */
function ProductRows({ library, selected_id, on_select }: ProductRowsProps) {
  const keys = useMemo(() => row_keys(library), [library]);
  const { scroller, window: shown, on_scroll } = useRowWindow(keys);
  return (
    <div className="product-scroll" ref={scroller} onScroll={on_scroll}>
      {library.length > 0 ? (
        <>
          <div aria-hidden="true" style={{ height: shown.before }} />
          {library.slice(shown.start, shown.end).map((record, offset) => (
            <ProductRow
              key={keys[shown.start + offset]}
              record={record}
              active={selected_id !== '' && record.id === selected_id}
              on_select={on_select}
            />
          ))}
          <div aria-hidden="true" style={{ height: shown.after }} />
        </>
      ) : (
        <div className="empty-state">
          <Package size={24} />
          <p>还没有本地商品</p>
          <span>可以手动新增，或从 Excel / CSV 导入。</span>
        </div>
      )}
    </div>
  );
}

interface ProductListProps extends ProductRowsProps {
  on_new: () => void;
  on_import: (file: File | undefined) => unknown;
}

export const ProductList = memo(function ProductList({ library, selected_id, on_select, on_new, on_import }: ProductListProps) {
  return (
    <aside className="panel product-list">
      <PanelHead eyebrow="LOCAL PRODUCTS" title="本地商品库">
        <button type="button" className="icon-button" onClick={on_new}>
          <Plus size={20} />
        </button>
      </PanelHead>
      <FileChooser icon={<FileSpreadsheet size={18} />} caption="导入 Excel / CSV" accept=".xlsx,.csv" on_file={on_import} />
      <ProductRows library={library} selected_id={selected_id} on_select={on_select} />
    </aside>
  );
});
