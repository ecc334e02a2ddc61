import { memo } from 'react';
import { Plus, Save, Trash2 } from 'lucide-react';
import type { PriceTier, ProductRecord } from '../model/product';
import { EDITOR_FIELDS, type EditorField } from './editor_fields';
import { LabelledField, NumberBox, PanelHead } from './fields';
import { date_box_text, shown_text } from './text_forms';
import type { WorkbenchActions } from './workbench_actions';

function box_value(field: EditorField, record: ProductRecord): string | number {
  const value = record[field.member];
  if (field.type === 'number') return Number(value);
  if (field.type === 'date') return date_box_text(value);
  return shown_text(value);
}

interface TierTableProps {
  record_id: string;
  tiers: readonly PriceTier[];
  actions: WorkbenchActions;
}

function TierTable({ record_id, tiers, actions }: TierTableProps) {
  return (
    <div className="tier-table">
      <div className="tier-header">
        <span>达到数量</span>
        <span>单价</span>
        <span />
      </div>
      {tiers.map((tier, position) => (
        <div className="tier-row" key={`${shown_text(record_id)}:${position}`}>
          <NumberBox
            value={tier?.min_quantity ?? 1}
            min="1"
            on_change={(text) => actions.edit_tier(position, 'min_quantity', text)}
          />
          <NumberBox
            value={tier?.unit_price ?? 0}
            min="0"
            step="0.01"
            on_change={(text) => actions.edit_tier(position, 'unit_price', text)}
          />
          <button type="button" onClick={() => actions.remove_tier(position)}>
            <Trash2 size={16} />
          </button>
        </div>
      ))}
    </div>
  );
}

interface EditorProps {
  working_copy: ProductRecord;
  actions: WorkbenchActions;
}

export const Editor = memo(function Editor({ working_copy, actions }: EditorProps) {
  const name = shown_text(working_copy.name);
  return (
    <section className="panel editor-panel">
      <PanelHead eyebrow="PRODUCT EDITOR" title={name === '' ? '新增商品' : name}>
        <div className="editor-actions">
          <button type="button" onClick={actions.save}>
            <Save size={18} />
            保存本地
          </button>
          <button type="button" className="danger" onClick={actions.remove}>
            <Trash2 size={18} />
            删除
          </button>
        </div>
      </PanelHead>
      <div className="form-grid">
        {EDITOR_FIELDS.map((field) => (
          // Keyed by the record too: a box's typed text belongs to the product it was typed for.
          <LabelledField
            key={`${shown_text(working_copy.id)}:${field.member}`}
            caption={field.caption}
            type={field.type}
            value={box_value(field, working_copy)}
            placeholder={field.placeholder}
            min={field.min}
            step={field.step}
            on_change={(text) => actions.edit_field(field.patch(text))}
          />
        ))}
      </div>
      <label className="field wide">
        <span>商品描述</span>
        <textarea
          placeholder="材质、规格、包装、适用门店等"
          value={shown_text(working_copy.description)}
          onChange={(event) => actions.edit_field({ description: event.currentTarget.value })}
        />
      </label>
      <div className="tier-section">
        <div className="section-head">
          <div>
            <p className="eyebrow">PRICE TIERS</p>
            <h3>按量价格</h3>
          </div>
          <button type="button" onClick={actions.add_tier}>
            <Plus size={16} />
            加一档
          </button>
        </div>
        <TierTable record_id={working_copy.id} tiers={working_copy.price_tiers ?? []} actions={actions} />
      </div>
    </section>
  );
});
