import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { cleanup, fireEvent } from '@testing-library/react';
import type { ProductRecord } from '../../src/model/product';
import { NO_ROOM } from '../../src/model/write_room';
import { SESSION_NOT_KEPT } from '../../src/model/session_store';
import type { SecretStore } from '../../src/model/ports';
import { import_file } from '../../src/import/import_file';
import { supplier_login, sync_products } from '../../src/supplier/client';
import { read_data_url } from '../../src/screen/read_image';
import { deferred, draw, product, settle, stored_library, ui, type Deferred } from './harness';

vi.mock('../../src/import/import_file', () => ({ import_file: vi.fn() }));
vi.mock('../../src/screen/read_image', () => ({ read_data_url: vi.fn() }));
vi.mock('../../src/supplier/client', async (original) => ({
  ...(await original<typeof import('../../src/supplier/client')>()),
  supplier_login: vi.fn(),
  sync_products: vi.fn(),
}));

const imported = vi.mocked(import_file);
const login = vi.mocked(supplier_login);
const sync = vi.mocked(sync_products);
const read_image = vi.mocked(read_data_url);

const SESSION = { email: 'shop@example.com', access_token: 'token-1', expires_at: '2030-01-01T00:00:00Z' };

beforeEach(() => {
  localStorage.clear();
  vi.resetAllMocks();
});
afterEach(cleanup);

function file(name: string): File {
  return new File(['x'], name);
}

/** Imports resolve in the order the test decides. */
function pending_imports(): Deferred<ProductRecord[]>[] {
  const waits: Deferred<ProductRecord[]>[] = [];
  imported.mockImplementation(() => {
    const wait = deferred<ProductRecord[]>();
    waits.push(wait);
    return wait.promise;
  });
  return waits;
}

function pending_sync(): Deferred<Record<string, unknown>> {
  const wait = deferred<Record<string, unknown>>();
  sync.mockReturnValue(wait.promise);
  return wait;
}

const by_id = (id: string) => stored_library().find((record) => record.id === id);

describe('saves that wait for the host\'s room check', () => {
  test('the list changes at once, the message when the answer comes; a refusal shows our text and the next save stores all', async () => {
    const answers: Deferred<void>[] = [];
    const room = () => {
      const answer = deferred<void>();
      answers.push(answer);
      return answer.promise;
    };
    draw([], null, undefined, room);
    ui.type('商品名称', '放不下');
    ui.save();
    expect(ui.row_names()).toEqual(['放不下']);
    expect(ui.message()).toBe('本地商品库已准备好。');
    await settle();
    answers[0].reject(new Error('No space left on device: /data'));
    await settle();
    expect(ui.message()).toBe(`${NO_ROOM}（No space left on device: /data）`);
    expect(ui.row_names()).toEqual(['放不下']);
    expect(stored_library()).toEqual([]);

    // Two quick saves: each message in its turn, so the last save has the last word.
    ui.new_product();
    ui.type('商品名称', '乙');
    ui.save();
    ui.new_product();
    ui.type('商品名称', '丙');
    ui.save();
    await settle();
    answers[1].resolve();
    await settle();
    expect(ui.message()).toBe('已保存本地商品：乙');
    answers[2].resolve();
    await settle();
    expect(ui.message()).toBe('已保存本地商品：丙');
    expect(stored_library().map((record) => record.name)).toEqual(['丙', '乙', '放不下']);
  });
});

describe('import', () => {
  test('merges into the library of the moment the file has been read, and reports the count', async () => {
    const waits = pending_imports();
    draw([product({ id: 'a', name: '旧', barcode: '111' })]);
    ui.choose('.xlsx,.csv', file('货品.xlsx'));
    ui.new_product();
    ui.type('商品名称', '读的时候保存的');
    ui.save();
    waits[0].resolve([product({ name: '新名字', barcode: '111' }), product({ name: '另一个', barcode: '222' })]);
    await settle();
    expect(ui.message()).toBe('已从 货品.xlsx 导入 2 个商品。');
    expect(stored_library().map((record) => [record.name, record.sync_status])).toEqual([
      ['另一个', 'queued'],
      ['读的时候保存的', 'draft'],
      ['新名字', 'queued'],
    ]);
    expect(by_id('a')?.name).toBe('新名字');
    expect(ui.active_name()).toBe('另一个');
    expect(ui.heading()).toBe('另一个');
  });

  test('two imports in flight both land, whichever is read first', async () => {
    const waits = pending_imports();
    draw([]);
    ui.choose('.xlsx,.csv', file('one.csv'));
    ui.choose('.xlsx,.csv', file('two.csv'));
    waits[1].resolve([product({ name: '二', barcode: '2' })]);
    await settle();
    waits[0].resolve([product({ name: '一', barcode: '1' })]);
    await settle();
    expect(stored_library().map((record) => record.name)).toEqual(['一', '二']);
    expect(ui.message()).toBe('已从 one.csv 导入 1 个商品。');
  });

  test.each<[string, () => Promise<ProductRecord[]>, string]>([
    ['no records', async () => [], '没有在表格中找到可导入的商品。'],
    ['a failure with a text', async () => Promise.reject(new Error('End of data reached (data length = 0, asked index = 4). Corrupted zip ?')), 'End of data reached (data length = 0, asked index = 4). Corrupted zip ?'],
    ['a failure without a text', async () => Promise.reject(new Error('')), '导入失败。'],
  ])('%s leaves the library and unsaved edits alone', async (_, outcome, message) => {
    imported.mockImplementation(outcome);
    draw([product({ id: 'a', name: '旧' })]);
    ui.type('商品名称', '没保存');
    ui.choose('.xlsx,.csv', file('empty.csv'));
    await settle();
    expect(ui.message()).toBe(message);
    expect(ui.heading()).toBe('没保存');
    expect(stored_library()).toEqual([]);
    expect((document.querySelector('input[accept=".xlsx,.csv"]') as HTMLInputElement).value).toBe('');
  });

  test('an import discards an unsaved new product and rows sharing one key count but leave one product', async () => {
    imported.mockResolvedValue([product({ name: 'A', barcode: '9' }), product({ name: 'B', barcode: '9' })]);
    draw([]);
    ui.new_product();
    ui.type('商品名称', '新的');
    ui.choose('.xlsx,.csv', file('dupes.csv'));
    await settle();
    expect(ui.message()).toBe('已从 dupes.csv 导入 2 个商品。');
    expect(ui.row_names()).toEqual(['B']);
    expect(ui.heading()).toBe('B');
  });
});

describe('sync all', () => {
  const library = () => [
    product({ id: 'd', name: '草稿', base_price: 2, sync_status: 'draft' }),
    product({ id: 'q', name: '待发', base_price: 3, sync_status: 'queued' }),
    product({ id: 'z', name: '无价', base_price: 0, sync_status: 'queued' }),
    product({ id: 's', name: '已发', base_price: 4, sync_status: 'synced', synced_at: '2024-01-01T00:00:00.000Z' }),
    product({ id: 'e', name: '出错', base_price: 0, sync_status: 'error', sync_message: '旧错误' }),
  ];

  test('signed out: only the message, no request, no busy flag', () => {
    draw(library());
    ui.sync();
    expect(ui.message()).toBe('请先登录供应商账号。');
    expect(sync).not.toHaveBeenCalled();
    expect(document.querySelector('.primary-action')?.textContent).toBe('同步全部');
  });

  test('success marks every record sent, found by id, with one stamp; busy while in flight', async () => {
    const wait = pending_sync();
    draw(library(), SESSION);
    ui.sync();
    const button = document.querySelector<HTMLButtonElement>('.primary-action')!;
    expect([button.textContent, button.disabled]).toEqual(['同步中', true]);
    ui.sync();
    expect(sync).toHaveBeenCalledTimes(1);
    wait.resolve({ ok: true, created: 2, updated: null });
    await settle();
    expect(ui.message()).toBe('同步完成：新增 2 个，更新 0 个。');
    expect([button.textContent, button.disabled]).toEqual(['同步全部', false]);
    const after = stored_library();
    expect(after.map((record) => [record.id, record.sync_status])).toEqual([
      ['d', 'synced'], ['q', 'synced'], ['z', 'queued'], ['s', 'synced'], ['e', 'error'],
    ]);
    const stamps = new Set(after.filter((record) => record.sync_status === 'synced').map((record) => record.synced_at));
    expect(stamps.size).toBe(1);
    expect([...stamps][0]).not.toBe('2024-01-01T00:00:00.000Z');
    expect(by_id('d')?.sync_message).toBe('已同步到线上');
    expect(by_id('e')?.sync_message).toBe('旧错误');
  });

  test.each<[string, unknown, string]>([
    ['the failure text', new Error('令牌已过期'), '令牌已过期'],
    ['the fallback', new Error(''), '同步失败。'],
  ])('failure marks the records queued at the click as error with %s', async (_, failure, message) => {
    sync.mockRejectedValue(failure);
    draw(library(), SESSION);
    ui.sync();
    await settle();
    expect(ui.message()).toBe(message);
    expect(stored_library().map((record) => [record.id, record.sync_status, record.sync_message])).toEqual([
      ['d', 'draft', ''], ['q', 'error', message], ['z', 'error', message], ['s', 'synced', ''], ['e', 'error', '旧错误'],
    ]);
    expect(ui.rows().map((row) => row.querySelector('.status-dot')?.className)).toEqual([
      'status-dot draft', 'status-dot error', 'status-dot error', 'status-dot synced', 'status-dot error',
    ]);
  });

  test('work done while the request is in flight is kept; a product changed meanwhile is not marked synced', async () => {
    const wait = pending_sync();
    draw(library(), SESSION);
    ui.sync();
    // Meanwhile: edit and save 待发, delete 已发, add a new product.
    ui.click_row('待发');
    ui.type('零售价', '9');
    ui.save();
    ui.click_row('已发');
    ui.remove();
    ui.new_product();
    ui.type('商品名称', '新品');
    ui.save();
    expect(sync.mock.calls[0][1].map((record) => record.id)).toEqual(['d', 'q', 'z', 's', 'e']);
    wait.resolve({ ok: true, created: 5, updated: 0 });
    await settle();
    const after = stored_library();
    expect(after.map((record) => [record.name, record.sync_status])).toEqual([
      ['新品', 'draft'], ['草稿', 'synced'], ['待发', 'queued'], ['无价', 'queued'], ['出错', 'error'],
    ]);
    expect(by_id('q')?.retail_price).toBe(9);
    expect(by_id('s')).toBeUndefined();
    // The product saved meanwhile keeps its selection through the reload.
    expect(ui.active_name()).toBe('新品');
  });

  test('a sign-out during a sync does not stop it: the request keeps the session of the click', async () => {
    const wait = pending_sync();
    draw(library(), SESSION);
    ui.sync();
    ui.click('退出');
    expect(sync.mock.calls[0][0]).toBe(SESSION);
    wait.resolve({ ok: true, created: 0, updated: 3 });
    await settle();
    expect(ui.message()).toBe('同步完成：新增 0 个，更新 3 个。');
    expect(by_id('q')?.sync_status).toBe('synced');
    expect(document.querySelector('.login-form')).not.toBeNull();
  });

  test('the end of a sync reloads the selected product, discarding unsaved edits; after New the editor stays', async () => {
    let wait = pending_sync();
    draw(library(), SESSION);
    ui.type('商品名称', '没保存');
    ui.sync();
    wait.resolve({ ok: true });
    await settle();
    expect(ui.heading()).toBe('草稿');
    wait = pending_sync();
    ui.new_product();
    ui.type('商品名称', '新的');
    ui.sync();
    wait.reject(new Error('断网'));
    await settle();
    expect(ui.heading()).toBe('新的');
    expect(ui.active_name()).toBeNull();
  });

  test('a sync whose store is refused keeps the synced marks in memory and marks nothing as error', async () => {
    const wait = pending_sync();
    draw(library(), SESSION);
    ui.sync();
    const setItem = vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('exceeded the quota', 'QuotaExceededError');
    });
    try {
      wait.resolve({ ok: true, created: 1, updated: 1 });
      await settle();
    } finally {
      setItem.mockRestore();
    }
    expect(ui.message()).toBe('exceeded the quota');
    expect(ui.rows()[1].querySelector('.status-dot')?.className).toBe('status-dot synced');
    expect(document.querySelector('.primary-action')?.textContent).toBe('同步全部');
  });
});

test('an import and a sync in flight together, with a delete meanwhile, each apply to the library of their end', async () => {
  const waits = pending_imports();
  const sync_wait = pending_sync();
  draw(
    [
      product({ id: 'a', name: '甲', barcode: '1', base_price: 1, sync_status: 'queued' }),
      product({ id: 'b', name: '乙', barcode: '2', base_price: 1, sync_status: 'queued' }),
    ],
    SESSION,
  );
  ui.sync();
  ui.choose('.xlsx,.csv', file('late.csv'));
  ui.click_row('乙');
  ui.remove();
  sync_wait.resolve({ ok: true, created: 0, updated: 2 });
  await settle();
  expect(stored_library().map((record) => [record.id, record.sync_status])).toEqual([['a', 'synced']]);
  waits[0].resolve([product({ name: '甲改', barcode: '1' }), product({ name: '丙', barcode: '3' })]);
  await settle();
  expect(stored_library().map((record) => [record.id === 'a', record.name, record.sync_status])).toEqual([
    [false, '丙', 'queued'],
    [true, '甲改', 'queued'],
  ]);
  expect(ui.message()).toBe('已从 late.csv 导入 2 个商品。');
});

describe('sign in and out', () => {
  function sign_in(email: string, password: string) {
    fireEvent.change(document.querySelector('input[type=email]')!, { target: { value: email } });
    fireEvent.change(document.querySelector('input[type=password]')!, { target: { value: password } });
    fireEvent.submit(document.querySelector('.login-form')!);
  }
  const protected_store = (write: SecretStore['write']): SecretStore => ({
    kind: 'protected',
    read: async () => null,
    write,
    clear: async () => {},
  });

  test('one sign-in at a time; success stores the session, empties the password and shows the account box', async () => {
    const wait = deferred<unknown>();
    login.mockReturnValue(wait.promise);
    draw([], null, protected_store(async () => {}));
    sign_in('shop@example.com', 'secret');
    const button = document.querySelector<HTMLButtonElement>('.login-form button')!;
    expect([button.textContent, button.disabled]).toEqual(['登录中', true]);
    fireEvent.submit(document.querySelector('.login-form')!);
    expect(login).toHaveBeenCalledTimes(1);
    expect(login).toHaveBeenCalledWith('shop@example.com', 'secret');
    wait.resolve({ email: 'shop@example.com', access_token: 't' });
    await settle();
    expect(ui.message()).toBe('已登录供应商账号：shop@example.com');
    expect(document.querySelector('.session-box strong')?.textContent).toBe('shop@example.com');
    expect(document.querySelector('.session-box span')?.textContent).toBe('令牌到期：未返回');
    expect(localStorage.getItem('quorvix:merchant:session')).toBe('{"email":"shop@example.com"}');

    ui.click('退出');
    expect(ui.message()).toBe('已退出供应商账号。');
    expect((document.querySelector('input[type=email]') as HTMLInputElement).value).toBe('shop@example.com');
    expect((document.querySelector('input[type=password]') as HTMLInputElement).value).toBe('');
    await settle();
    expect(localStorage.getItem('quorvix:merchant:session')).toBeNull();
  });

  test.each<[string, unknown, string]>([
    ['the service text', new Error('密码错误'), '密码错误'],
    ['the fallback', new Error(''), '供应商登录失败。'],
  ])('a failed sign-in shows %s and keeps both boxes', async (_, failure, message) => {
    login.mockRejectedValue(failure);
    draw([]);
    sign_in('shop@example.com', 'wrong');
    await settle();
    expect(ui.message()).toBe(message);
    expect((document.querySelector('input[type=password]') as HTMLInputElement).value).toBe('wrong');
    expect(document.querySelector<HTMLButtonElement>('.login-form button')?.disabled).toBe(false);
  });

  test('a token the protected store refuses: signed in for this window, and the message says so', async () => {
    login.mockResolvedValue({ email: 'shop@example.com', access_token: 't' });
    draw([], null, protected_store(async () => Promise.reject(new Error('locked'))));
    sign_in('shop@example.com', 'secret');
    await settle();
    expect(ui.message()).toBe('已登录供应商账号：shop@example.com（未能保存到系统密钥库，本次登录仅在当前窗口有效。）');
    expect(document.querySelector('.session-box')).not.toBeNull();
    expect(localStorage.getItem('quorvix:merchant:session')).toBeNull();
  });

  test('a sign-in that local storage does not keep holds for this window, and the message says why', async () => {
    login.mockResolvedValue({ email: 'shop@example.com', access_token: 't' });
    draw([], null, protected_store(async () => {}));
    const setItem = vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {});
    try {
      sign_in('shop@example.com', 'secret');
      await settle();
    } finally {
      setItem.mockRestore();
    }
    expect(ui.message()).toBe(SESSION_NOT_KEPT);
    expect(document.querySelector('.session-box strong')?.textContent).toBe('shop@example.com');
    expect(document.querySelector('input[type=password]')).toBeNull();
  });

  test('a stored sign-in shows the account box at start, with the expiry as received', () => {
    draw([], SESSION);
    expect(document.querySelector('.session-box span')?.textContent).toBe('令牌到期：2030-01-01T00:00:00Z');
    expect(document.querySelector('.login-form')).toBeNull();
  });
});

describe('choose image', () => {
  test('sets the image and file name as an unsaved edit; the online URL wins the preview', async () => {
    read_image.mockResolvedValue('data:image/png;base64,AAAA');
    draw([product({ id: 'a', name: '图' })]);
    ui.choose('image/*', file('photo.png'));
    await settle();
    expect(ui.message()).toBe('已选择商品图片：photo.png');
    expect(document.querySelector('.image-preview img')?.getAttribute('src')).toBe('data:image/png;base64,AAAA');
    expect(document.querySelector('.file-note')?.textContent).toBe('本地图片：photo.png');
    ui.type('线上图片 URL', 'https://img.example/a.png');
    expect(document.querySelector('.image-preview img')?.getAttribute('src')).toBe('https://img.example/a.png');
    ui.save();
    expect(stored_library()[0]).toMatchObject({ image_data_url: 'data:image/png;base64,AAAA', image_file_name: 'photo.png' });
  });

  test('a reading that ends after the editor moved to another product is dropped', async () => {
    const wait = deferred<string>();
    read_image.mockReturnValue(wait.promise);
    draw([product({ id: 'a', name: '甲' }), product({ id: 'b', name: '乙' })]);
    ui.choose('image/*', file('late.png'));
    ui.click_row('乙');
    wait.resolve('data:image/png;base64,BBBB');
    await settle();
    expect(document.querySelector('.image-preview img')).toBeNull();
    expect(ui.message()).toBe('本地商品库已准备好。');
    ui.click_row('甲');
    expect(document.querySelector('.image-preview img')).toBeNull();
  });

  test('a reading that fails changes nothing and shows nothing', async () => {
    read_image.mockRejectedValue(new Error('unreadable'));
    draw([product({ id: 'a', name: '甲' })]);
    ui.choose('image/*', file('broken.png'));
    await settle();
    expect(ui.message()).toBe('本地商品库已准备好。');
    expect(document.querySelector('.image-preview span')?.textContent).toBe('未选择图片');
  });
});
