// The forms of Chinese characters in the real program: the screen's texts draw as Simplified Chinese text does
// (lang zh-CN), not as Japanese text (lang ja), and Latin text draws in the face it had before.
//   node glyph_forms.e2e.mjs <test build of quorvix_merchant_desktop>
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync } from 'node:fs';
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';
import { until } from '../../../testkit/webdriver.mjs';
import { end_open_runs, launch, workbench_drawn } from '../../../testkit/program_run.mjs';

const run = promisify(execFile);
const program = process.argv[2];

before(() => {
  assert.ok(program && existsSync(program), `the program to test is missing: ${program}`);
  assert.ok(process.env.QMD_SESSION_DIR, 'run inside scripts/desktop-session');
});
after(end_open_runs);

// Characters among which some have other forms in Simplified Chinese than in Japanese (in Noto Sans CJK 值 has
// one form for both), and Latin and Spanish text as the screen shows it.
const HAN = '值直今骨';
const LATIN = 'Juego de alicates 3 piezas · 12,50 € · ñáéíóú';
// The page's family list before Chinese texts were marked as such: Latin text keeps the face that it gives.
const LATIN_FAMILIES = 'Inter, ui-sans-serif, system-ui, -apple-system, BlinkMacSystemFont, "Segoe UI", sans-serif';

/** The pixels of the window's screenshot inside `frame` ([width, height, x, y]), as RGB bytes. */
async function pixels(session, [width, height, x, y]) {
  const shot = path.join(process.env.QMD_SESSION_DIR, 'glyphs.png');
  await writeFile(shot, await session.screenshot());
  const crop = ['-crop', `${width}x${height}+${x}+${y}`, '+repage'];
  return (await run('convert', [shot, ...crop, 'rgb:-'], { encoding: 'buffer' })).stdout;
}

/**
 * The pixels of `text` drawn alone at a fixed place: inside the screen, or outside it in the document (whose language
 * is English) or in an element of the given language; in the page's fonts unless `families` are given. WebKitGTK's
 * element screenshots come out black under Xvfb, so the window's screenshot is cut to the sample, taken again until
 * two in a row agree (the first may be of an earlier frame).
 */
async function drawn(session, text, { inside_screen = false, lang, families } = {}) {
  const frame = await session.execute(
    `const [text, inside_screen, lang, families] = arguments;
     const sample = document.createElement('span');
     sample.id = 'glyph-sample';
     sample.textContent = text;
     if (lang) sample.lang = lang;
     sample.style.cssText = 'position: fixed; left: 20px; top: 20px; z-index: 9; padding: 6px; font-size: 40px;' +
       'font-weight: 400; line-height: 1; color: #000; background: #fff; white-space: pre';
     if (families) sample.style.fontFamily = families;
     (inside_screen ? document.querySelector('.app-shell') : document.body).append(sample);
     const box = sample.getBoundingClientRect();
     return [box.width, box.height, box.x, box.y].map(Math.round);`,
    [text, inside_screen, lang, families],
  );
  let last = await pixels(session, frame);
  const { now: settled } = await until(
    async () => {
      const now = await pixels(session, frame);
      const same = now.equals(last);
      last = now;
      return { same, now };
    },
    { is: (drawing) => drawing.same, what: 'the same drawing of the sample twice' },
  );
  await session.execute("document.getElementById('glyph-sample').remove()");
  return settled;
}

test('the screen draws Chinese characters in their Simplified Chinese forms, and Latin text as before', async () => {
  const program_run = await launch(program);
  const { session } = program_run;
  await workbench_drawn(session);
  assert.equal(await session.execute('return document.documentElement.lang'), 'en');
  const screen = await drawn(session, HAN, { inside_screen: true });
  const chinese = await drawn(session, HAN, { lang: 'zh-CN' });
  const japanese = await drawn(session, HAN, { lang: 'ja' });
  assert.ok(!chinese.equals(japanese), `${HAN} have other forms in Chinese than in Japanese on this machine`);
  assert.deepEqual({ as_chinese: screen.equals(chinese), as_japanese: screen.equals(japanese) }, { as_chinese: true, as_japanese: false });

  const latin = await drawn(session, LATIN, { inside_screen: true });
  const latin_before = await drawn(session, LATIN, { families: LATIN_FAMILIES });
  assert.ok(latin.equals(latin_before), 'Latin text draws in the screen as in the English document in its former faces');
  assert.deepEqual(await program_run.close(), { status: 0, stdout: '', stderr: '' });
});
