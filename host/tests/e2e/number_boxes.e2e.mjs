// The number boxes in the real program under the C, Spanish and Chinese locales: a decimal comma or point typed with
// real key presses (the keyboard's comma and the keypad's decimal key) is what Save stores.
//   node number_boxes.e2e.mjs <test build of quorvix_merchant_desktop>
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';
import { until } from '../../../testkit/webdriver.mjs';
import { end_open_runs, launch, workbench_drawn } from '../../../testkit/program_run.mjs';

const run = promisify(execFile);
const program = process.argv[2];
const LIBRARY_KEY = 'quorvix:merchant:products';
// WebDriver's key for the keypad's decimal key.
const KEYPAD_DECIMAL = '\uE028';

let locales;

before(async () => {
  assert.ok(program && existsSync(program), `the program to test is missing: ${program}`);
  assert.ok(process.env.QMD_SESSION_DIR, 'run inside scripts/desktop-session');
  locales = path.join(process.env.QMD_SESSION_DIR, 'locales');
  await mkdir(locales);
  for (const [source, name] of [['es_ES', 'es_ES.UTF-8'], ['zh_CN', 'zh_CN.UTF-8']]) {
    await run('localedef', ['-i', source, '-f', 'UTF-8', path.join(locales, name)]);
  }
});
after(end_open_runs);

/**
 * Each box, how its keys reach it (WebDriver key actions, or xdotool's key presses through the X server, with the
 * box clicked first), what it shows once typed, whether it is marked as no number, and the stored member. The keypad's
 * decimal key goes through WebDriver only: after xdotool's keypad presses earlier in the session, a comma that xdotool
 * typed was seen to come out as a point now and then.
 */
const CASES = [
  { box: '零售价', by: 'driver', keys: ['1', '2', ',', '5', '0'], shows: '12,50', marked: false, member: 'retail_price', stored: 12.5 },
  { box: '成本价', by: 'x', keys: ['7', 'comma', '5'], shows: '7,5', marked: false, member: 'cost_price', stored: 7.5 },
  { box: '拼单基础价', by: 'driver', keys: ['1', '2', KEYPAD_DECIMAL, '5', '0'], shows: '12.50', marked: false, member: 'base_price', stored: 12.5 },
  { box: '预付折扣 %', by: 'driver', keys: ['3', KEYPAD_DECIMAL, '2', '5'], shows: '3.25', marked: false, member: 'prepayment_discount_percent', stored: 3.25 },
  { box: '最小起订量', by: 'driver', keys: ['1', '2', ',', '0'], shows: '12,0', marked: false, member: 'moq', stored: 12 },
  // 40,6 is rounded: the box shows the count it gives.
  { box: '库存数量', by: 'x', keys: ['4', '0', 'comma', '6'], shows: '41', marked: false, member: 'stock', stored: 41 },
  { box: '采购池目标', by: 'driver', keys: ['2', '5', KEYPAD_DECIMAL, '0'], shows: '25.0', marked: false, member: 'target_quantity', stored: 25 },
  { box: 'tier price', by: 'driver', keys: ['1', '1', ',', '9', '0'], shows: '11,90', marked: false, member: 'tier price', stored: 11.9 },
  { box: '普通折扣 %', by: 'driver', keys: ['1', ',', '2', ',', '3'], shows: '1,2,3', marked: true, member: 'discount_percent', stored: 0 },
];

const BOX = `const caption = arguments[0];
  const box = caption === 'tier price'
    ? document.querySelectorAll('.tier-row input')[1]
    : [...document.querySelectorAll('label')].find((label) => label.firstChild.textContent === caption).querySelector('input');
  box.scrollIntoView({ block: 'center' });`;

async function type_into(session, { box, by, keys }) {
  if (by === 'driver') {
    await session.execute(`${BOX} box.focus(); box.select();`, [box]);
    await session.press_keys(keys);
    return;
  }
  const [x, y] = await session.execute(
    `${BOX} const frame = box.getBoundingClientRect(); return [Math.round(frame.x + 20), Math.round(frame.y + frame.height / 2)];`,
    [box],
  );
  // The window stands at the screen's corner without a window manager, so page and screen points are the same.
  await run('xdotool', ['mousemove', '--sync', String(x), String(y), 'click', '1']);
  await run('xdotool', ['key', 'ctrl+a', ...keys]);
}

const box_state = (session, box) =>
  session.execute(`${BOX} return { shows: box.value, marked: box.getAttribute('aria-invalid') === 'true' };`, [box]);

const stored_member = (record, member) => (member === 'tier price' ? record.price_tiers[0].unit_price : record[member]);

for (const [locale, language] of [['C', 'en-US'], ['es_ES.UTF-8', 'es-ES'], ['zh_CN.UTF-8', 'zh-CN']]) {
  test(`under ${locale}, commas and points typed with real keys give the numbers typed, in the boxes and in storage`, async () => {
    const env = { LOCPATH: locales, LANG: locale, LC_ALL: locale };
    const program_run = await launch(program, { env });
    const { session } = program_run;
    await workbench_drawn(session);
    assert.equal(await session.execute('return navigator.language'), language, 'the program runs under the locale');
    // Typed with key actions: after WebDriver's element commands the web view was seen to miss xdotool's clicks.
    await type_into(session, { box: '商品名称', by: 'driver', keys: [...'Alicates'] });
    const shown = [];
    for (const typed of CASES) {
      await type_into(session, typed);
      await until(() => box_state(session, typed.box), {
        is: (state) => state.shows === typed.shows,
        timeout_ms: 15_000,
        what: `${typed.box} to show ${typed.shows}`,
      }).catch(() => undefined);
      shown.push(await box_state(session, typed.box));
    }
    await session.click('.editor-actions button');
    const [stored] = await until(() => session.execute('return JSON.parse(localStorage.getItem(arguments[0]))', [LIBRARY_KEY]), {
      is: (records) => records?.length > 0,
      what: 'the saved product',
    });
    // One line for each box, so that a failure shows the whole table: what was typed, what the box showed, what Save stored.
    const line = ({ box, keys }, { shows, marked }, value) =>
      `${box}: ${keys.map((key) => (key === KEYPAD_DECIMAL ? 'KP_Decimal' : key)).join(' ')} → ${shows}${marked ? ' (marked)' : ''} → ${value}`;
    assert.deepEqual(
      CASES.map((typed, index) => line(typed, shown[index], stored_member(stored, typed.member))),
      CASES.map((typed) => line(typed, typed, typed.stored)),
    );
    assert.deepEqual(await program_run.close(), { status: 0, stdout: '', stderr: '' });
  });
}
