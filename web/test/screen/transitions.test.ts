import { describe, expect, test } from 'vitest';
import { merge_imported } from '../../src/import/merge';
import { blank_product, normalize_product, type ProductRecord } from '../../src/model/product';
import * as library from '../../src/screen/library_transitions';
import * as supplier from '../../src/screen/supplier_transitions';
import { settled, type WorkbenchModel } from '../../src/screen/workbench_state';

const READY = '本地商品库已准备好。';
const a = normalize_product({ id: 'a', name: '钳子', barcode: '8430000000012', base_price: 3, sync_status: 'synced', updated_at: 'T1' });
const b = normalize_product({ id: 'b', name: '锤子', product_number: 'HAM-1', base_price: 5, sync_status: 'queued', updated_at: 'T2' });
const imported_row = normalize_product({ id: 'n', name: '扳手', barcode: '111' });
const SESSION = { email: 'shop@example.com', access_token: 'tok-1' };
const STORED = { email: 'shop@example.com' };

/** The screen with this library, its first record selected and loaded, and nothing under way. */
function model(records: ProductRecord[] = [a, b], change: Partial<WorkbenchModel> = {}): WorkbenchModel {
  return {
    library: records,
    selected_id: records[0]?.id ?? '',
    working_copy: records[0] ?? blank_product(),
    supplier_session: null,
    email_input: '',
    password_input: '',
    status_message: READY,
    signing_in: false,
    syncing: false,
    ...change,
  };
}

/** What a case looks at: the list, the selection, the editor and every other cell. */
function seen(state: WorkbenchModel) {
  return {
    rows: state.library.map((record) => record.name),
    statuses: state.library.map((record) => record.sync_status),
    selected_id: state.selected_id,
    editing: state.working_copy.name,
    message: state.status_message,
    session: state.supplier_session,
    email_input: state.email_input,
    password_input: state.password_input,
    signing_in: state.signing_in,
    syncing: state.syncing,
  };
}

type Seen = ReturnType<typeof seen>;

interface Case {
  name: string;
  from: WorkbenchModel;
  input: (state: WorkbenchModel) => WorkbenchModel;
  /** The cells that change; every other cell stays as it was. */
  to: Partial<Seen> | 'unchanged';
}

const edited_a = { ...a, name: '改了名' };

const cases: Case[] = [
  // Selection and the editor.
  { name: 'select loads the record', from: model(), input: (s) => library.select_product(s, 'b'), to: { selected_id: 'b', editing: '锤子' } },
  { name: 'select of another record discards edits', from: model([a, b], { working_copy: edited_a }), input: (s) => library.select_product(s, 'b'), to: { selected_id: 'b', editing: '锤子' } },
  { name: 'select of the selected record keeps edits', from: model([a, b], { working_copy: edited_a }), input: (s) => library.select_product(s, 'a'), to: {} },
  { name: 'new empties the selection and the editor', from: model(), input: library.new_product, to: { selected_id: '', editing: '', message: '正在编辑一个新的本地商品。' } },
  { name: 'an edit changes the editor only', from: model(), input: (s) => library.edit_field(s, { name: '新名' }), to: { editing: '新名' } },
  // Save.
  { name: 'save without a name', from: model([], { working_copy: blank_product() }), input: library.save, to: { message: '请先填写商品名称。' } },
  { name: 'save with a name of spaces', from: model([a], { working_copy: { ...a, name: '   ' } }), input: library.save, to: { editing: '   ', message: '请先填写商品名称。' } },
  {
    name: 'save of a new product puts it first and selects it',
    from: model([a], { selected_id: '', working_copy: { ...blank_product(), id: 'x', name: ' 扳手 ' } }),
    input: library.save,
    to: { rows: [' 扳手 ', '钳子'], statuses: ['draft', 'synced'], selected_id: 'x', editing: ' 扳手 ', message: '已保存本地商品： 扳手 ' },
  },
  {
    name: 'save of an existing product keeps its place, and a synced one is queued again',
    from: model([a, b], { working_copy: edited_a }),
    input: library.save,
    to: { rows: ['改了名', '锤子'], statuses: ['queued', 'queued'], editing: '改了名', message: '已保存本地商品：改了名' },
  },
  {
    name: 'save of a stored name that is not a text saves what the box shows',
    from: model([a], { working_copy: { ...a, name: 42 as unknown as string } }),
    input: library.save,
    to: { rows: ['42'], statuses: ['queued'], editing: '42', message: '已保存本地商品：42' },
  },
  // Delete.
  { name: 'delete without a selection does nothing', from: model([a], { selected_id: '', working_copy: blank_product() }), input: library.remove, to: 'unchanged' },
  {
    name: 'delete selects the first remaining record',
    from: model([a, b], { selected_id: 'b', working_copy: b }),
    input: library.remove,
    to: { rows: ['钳子'], statuses: ['synced'], selected_id: 'a', editing: '钳子', message: '已删除本地商品。' },
  },
  {
    name: 'delete removes the selected record whatever the editor holds',
    from: model([a, b], { working_copy: edited_a }),
    input: library.remove,
    to: { rows: ['锤子'], statuses: ['queued'], selected_id: 'b', editing: '锤子', message: '已删除本地商品。' },
  },
  { name: 'delete of the only record leaves a blank editor', from: model([a]), input: library.remove, to: { rows: [], statuses: [], selected_id: '', editing: '', message: '已删除本地商品。' } },
  // Images and imports, which end after waiting.
  { name: 'an image read for a product no longer in the editor is dropped', from: model(), input: (s) => library.image_read(s, 'b', 'data:,', 'b.png'), to: 'unchanged' },
  { name: 'an image read for the product in the editor', from: model(), input: (s) => library.image_read(s, 'a', 'data:,', 'a.png'), to: { message: '已选择商品图片：a.png' } },
  { name: 'an import without products', from: model(), input: library.nothing_imported, to: { message: '没有在表格中找到可导入的商品。' } },
  {
    name: 'an import merges into the library and selects the first record',
    from: model([a, b], { working_copy: edited_a }),
    input: (s) => library.imported(s, 'f.csv', 1, merge_imported(s.library, [imported_row])),
    to: { rows: ['扳手', '钳子', '锤子'], statuses: ['queued', 'synced', 'queued'], selected_id: 'n', editing: '扳手', message: '已从 f.csv 导入 1 个商品。' },
  },
  { name: 'a failed import shows its text', from: model(), input: (s) => library.import_failed(s, new Error('坏文件')), to: { message: '坏文件' } },
  { name: 'a failed import without a text', from: model(), input: (s) => library.import_failed(s, new Error('')), to: { message: '导入失败。' } },
  {
    name: 'a library that could not be stored stays in memory, with the store’s text',
    from: model(),
    input: (s) => library.library_not_stored(s, [b], new Error('The quota has been exceeded.')),
    to: { rows: ['锤子'], statuses: ['queued'], selected_id: 'b', editing: '锤子', message: 'The quota has been exceeded.' },
  },
  // Sign-in.
  { name: 'typing the e-mail', from: model(), input: (s) => supplier.type_email(s, 'x@y'), to: { email_input: 'x@y' } },
  { name: 'typing the password', from: model(), input: (s) => supplier.type_password(s, 'pw'), to: { password_input: 'pw' } },
  { name: 'a sign-in starts', from: model(), input: supplier.sign_in_started, to: { signing_in: true } },
  { name: 'a sign-in ends', from: model([a], { signing_in: true }), input: supplier.sign_in_ended, to: { signing_in: false } },
  { name: 'a failed sign-in shows its text', from: model(), input: (s) => supplier.sign_in_failed(s, new Error('Load failed')), to: { message: 'Load failed' } },
  { name: 'a sign-in accepted', from: model(), input: (s) => supplier.signed_in(s, SESSION), to: { session: SESSION } },
  {
    name: 'a sign-in stored clears the password',
    from: model([a], { password_input: 'pw' }),
    input: (s) => supplier.sign_in_stored(s, SESSION, true),
    to: { password_input: '', message: '已登录供应商账号：shop@example.com' },
  },
  {
    name: 'a sign-in held for this window only says so',
    from: model([a], { password_input: 'pw' }),
    input: (s) => supplier.sign_in_stored(s, SESSION, false),
    to: { password_input: '', message: '已登录供应商账号：shop@example.com（未能保存到系统密钥库，本次登录仅在当前窗口有效。）' },
  },
  { name: 'a sign-in that could not be stored', from: model(), input: (s) => supplier.sign_in_not_stored(s, 'locked'), to: { message: 'locked' } },
  { name: 'sign-out', from: model([a], { supplier_session: SESSION }), input: supplier.sign_out, to: { session: null, message: '已退出供应商账号。' } },
  {
    name: 'the stored sign-in’s token arrives',
    from: model([a], { supplier_session: STORED }),
    input: (s) => supplier.stored_token_arrived(s, STORED, 'tok-9'),
    to: { session: { email: 'shop@example.com', access_token: 'tok-9' } },
  },
  {
    name: 'a token for a sign-in replaced meanwhile is dropped',
    from: model([a], { supplier_session: SESSION }),
    input: (s) => supplier.stored_token_arrived(s, STORED, 'tok-9'),
    to: 'unchanged',
  },
  // Sync.
  { name: 'a sync without a sign-in', from: model(), input: supplier.sync_needs_sign_in, to: { message: '请先登录供应商账号。' } },
  { name: 'a sync starts', from: model(), input: supplier.sync_started, to: { syncing: true } },
  { name: 'a sync ends', from: model([a], { syncing: true }), input: supplier.sync_ended, to: { syncing: false } },
  {
    name: 'a sync that succeeded marks what it sent and reports the counts, 0 for absent ones',
    from: model(),
    input: (s) => supplier.synced(s, [b], '2025-01-01T00:00:00.000Z', { ok: true, created: 1 }),
    to: { statuses: ['synced', 'synced'], message: '同步完成：新增 1 个，更新 0 个。' },
  },
  {
    name: 'a record changed while its sync was under way keeps its status',
    from: model([a, { ...b, updated_at: 'T3' }]),
    input: (s) => supplier.synced(s, [b], '2025-01-01T00:00:00.000Z', { ok: true, created: 0, updated: 1 }),
    to: { statuses: ['synced', 'queued'], message: '同步完成：新增 0 个，更新 1 个。' },
  },
  {
    name: 'a failed sync marks the records queued at the click',
    from: model(),
    input: (s) => supplier.sync_failed(s, new Set(['b']), new Error('Load failed')),
    to: { statuses: ['synced', 'error'], message: 'Load failed' },
  },
];

describe('transitions', () => {
  test.each(cases)('$name', ({ from, input, to }) => {
    const next = input(from);
    if (to === 'unchanged') expect(next).toBe(from);
    else expect(seen(next)).toEqual({ ...seen(from), ...to });
  });
});

describe('settled', () => {
  test.each<[string, Partial<WorkbenchModel>, Partial<Seen>]>([
    ['a library without the selected record selects the first one and loads it', { library: [b] }, { rows: ['锤子'], statuses: ['queued'], selected_id: 'b', editing: '锤子' }],
    ['a library replaced reloads the selected record, dropping edits', { library: [a, b], working_copy: edited_a }, {}],
    ['an empty selection stays empty and the editor keeps its new product', { library: [b], selected_id: '', working_copy: { ...blank_product(), name: '新' } }, { rows: ['锤子'], statuses: ['queued'], selected_id: '', editing: '新' }],
    ['a selection of a record that is gone, in an empty library', { library: [], selected_id: 'z' }, { rows: [], statuses: [], selected_id: '', editing: '钳子' }],
  ])('%s', (_name, change, to) => {
    const before = model();
    expect(seen(settled(before, { ...before, ...change, library: [...(change.library ?? before.library)] }))).toEqual({ ...seen(before), ...to });
  });

  test('with the library and the selection as they were, the state stays as the transition left it', () => {
    const before = model();
    const after = { ...before, working_copy: edited_a, status_message: 'x' };
    expect(settled(before, after)).toBe(after);
  });
});
