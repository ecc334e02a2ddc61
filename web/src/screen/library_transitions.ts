import { remove_product, upsert_product, type ProductLibrary } from '../model/library_store';
import { with_members } from '../model/members';
import { blank_product, edited_record, type PriceTier } from '../model/product';
import { add_tier, edit_tier, remove_tier, type FieldPatch, type TierMember } from './editor_fields';
import { failure_message } from './failure_message';
import { shown_text } from './text_forms';
import { step, type WorkbenchModel } from './workbench_state';

// The transitions of the library and the editor: the state and the action's input in, the next state out. A
// transition that replaces the library leaves storing it to the set-and-save step that applies it.

export function select_product(state: WorkbenchModel, id: string): WorkbenchModel {
  return step(state, { selected_id: id });
}

export function new_product(state: WorkbenchModel): WorkbenchModel {
  return step(state, { selected_id: '', working_copy: blank_product(), status_message: '正在编辑一个新的本地商品。' });
}

export function save(state: WorkbenchModel): WorkbenchModel {
  const copy = state.working_copy;
  // What the name box shows is what is saved, also for a stored name that was not a text.
  const name = shown_text(copy.name);
  if (name.trim() === '') return step(state, { status_message: '请先填写商品名称。' });
  const record = typeof copy.name === 'string' ? copy : with_members(copy, { name });
  return step(state, {
    library: upsert_product(state.library, record),
    selected_id: copy.id,
    status_message: `已保存本地商品：${name}`,
  });
}

export function remove(state: WorkbenchModel): WorkbenchModel {
  if (state.selected_id === '') return state;
  const library = remove_product(state.library, state.selected_id);
  return step(state, {
    library,
    selected_id: library[0]?.id ?? '',
    working_copy: library[0] ?? blank_product(),
    status_message: '已删除本地商品。',
  });
}

export function edit_field(state: WorkbenchModel, patch: FieldPatch): WorkbenchModel {
  return step(state, { working_copy: edited_record(state.working_copy, patch) });
}

function edit_tiers(state: WorkbenchModel, change: (tiers: PriceTier[]) => PriceTier[]): WorkbenchModel {
  return edit_field(state, { price_tiers: change(state.working_copy.price_tiers ?? []) });
}

export function add_price_tier(state: WorkbenchModel): WorkbenchModel {
  return edit_tiers(state, add_tier);
}

export function edit_price_tier(state: WorkbenchModel, position: number, member: TierMember, text: string): WorkbenchModel {
  return edit_tiers(state, (tiers) => edit_tier(tiers, position, member, text));
}

export function remove_price_tier(state: WorkbenchModel, position: number): WorkbenchModel {
  return edit_tiers(state, (tiers) => remove_tier(tiers, position));
}

/** An image read for the product `chosen_for`; dropped when the editor has moved to another product meanwhile. */
export function image_read(state: WorkbenchModel, chosen_for: string, data_url: string, file_name: string): WorkbenchModel {
  if (state.working_copy.id !== chosen_for) return state;
  const edited = edit_field(state, { image_data_url: data_url, image_file_name: file_name });
  return step(edited, { status_message: `已选择商品图片：${file_name}` });
}

export function nothing_imported(state: WorkbenchModel): WorkbenchModel {
  return step(state, { status_message: '没有在表格中找到可导入的商品。' });
}

/** A file's records, `count` of them, merged (by `merging`) into the library of the moment the file has been read. */
export function imported(state: WorkbenchModel, file_name: string, count: number, merged: ProductLibrary): WorkbenchModel {
  return step(state, {
    library: merged,
    selected_id: merged[0]?.id ?? '',
    status_message: `已从 ${file_name} 导入 ${count} 个商品。`,
  });
}

export function import_failed(state: WorkbenchModel, error: unknown): WorkbenchModel {
  return step(state, { status_message: failure_message(error, '导入失败。') });
}

/**
 * The set-and-save step could not store `library`: memory keeps it, the action ends there, and the message shows the
 * store's text, so that a difference between the screen and the storage is never silent.
 */
export function library_not_stored(state: WorkbenchModel, library: ProductLibrary, error: unknown): WorkbenchModel {
  return step(state, { library, status_message: failure_message(error, '本地保存失败。') });
}
