import type { Vocabulary } from './namespaces';
import { local, type PartHandlers } from './part_handlers';
import { is_declaration, is_process_content, PartFilter } from './part_filter';

/**
 * A quick reader for the large parts (worksheets, shared strings). It accepts only plainly well-formed XML of the
 * kind spreadsheet programs write and gives the same events as the full parser would; anything else (comments,
 * processing instructions, a document type, unknown entities, doubtful attributes, any fault) makes it give up,
 * and the caller then hands the part to the full parser, whose results and failure texts stand.
 */

/** ASCII name characters: 1 may start a name, 2 may only follow. Names beyond ASCII are left to the parser. */
const NAME_CHARS = new Uint8Array(128);
for (let c = 0; c < 128; c += 1) {
  const ch = String.fromCharCode(c);
  if (/[A-Za-z_]/.test(ch)) NAME_CHARS[c] = 1;
  else if (/[0-9.-]/.test(ch)) NAME_CHARS[c] = 2;
}
const DECLARATION = /^<\?xml version="1\.0"(?: encoding="(?:UTF|utf)-8")?(?: standalone="(?:yes|no)")?\?>/;
/** Characters that XML does not allow anywhere (the text decoder leaves no lone surrogates). */
const FORBIDDEN = /[\x00-\x08\x0B\x0C\x0E-\x1F\uFFFE\uFFFF]/;
const REFERENCE = /&([^;&]*);?/g;
const PREDEFINED: Record<string, string> = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'" };
const BLANK = /^[ \t\r\n]*$/;

class GiveUp extends Error {}

function give_up(): never {
  throw new GiveUp();
}

function is_xml_char(code: number): boolean {
  return (
    code === 0x9 || code === 0xa || code === 0xd || (code >= 0x20 && code <= 0xd7ff) ||
    (code >= 0xe000 && code <= 0xfffd) || (code >= 0x10000 && code <= 0x10ffff)
  );
}

function character(reference: string): string {
  const hex = reference[1] === 'x';
  const digits = reference.slice(hex ? 2 : 1);
  if (!(hex ? /^[0-9A-Fa-f]{1,6}$/ : /^[0-9]{1,7}$/).test(digits)) give_up();
  const code = parseInt(digits, hex ? 16 : 10);
  if (!is_xml_char(code)) give_up();
  return String.fromCodePoint(code);
}

/** Entity and character references undone; an unknown or unterminated one is not ours to judge. */
function decode(text: string): string {
  return text.replace(REFERENCE, (whole: string, name: string) => {
    if (!whole.endsWith(';')) give_up();
    if (name[0] === '#') return character(name);
    return PREDEFINED[name] ?? give_up();
  });
}

/** Character data as the parser delivers it: line breaks read as LF, references undone. */
function char_data(raw: string): string {
  if (raw.includes(']]>')) give_up();
  const text = raw.includes('\r') ? raw.replace(/\r\n?/g, '\n') : raw;
  return text.includes('&') ? decode(text) : text;
}

function is_space(code: number): boolean {
  return code === 0x20 || code === 0x0a || code === 0x09 || code === 0x0d;
}

/** The end of the name that starts at `at`: a simple name, or two joined by one colon. */
function name_end(xml: string, at: number): number {
  if (NAME_CHARS[xml.charCodeAt(at)] !== 1) give_up();
  let i = at + 1;
  let colon = false;
  for (;;) {
    const code = xml.charCodeAt(i);
    if (code < 128 && NAME_CHARS[code] !== 0) i += 1;
    else if (code === 0x3a && !colon && NAME_CHARS[xml.charCodeAt(i + 1)] === 1) {
      colon = true;
      i += 2;
    } else if (code === 0x3a || code >= 128) give_up();
    else return i;
  }
}

function skip_space(xml: string, at: number): number {
  let i = at;
  while (is_space(xml.charCodeAt(i))) i += 1;
  return i;
}

/** Shared by every tag without attributes: handlers only read what they are given. */
const NO_ATTRIBUTES: Record<string, string> = Object.freeze({});

interface Tag {
  name: string;
  attributes: Record<string, string>;
  /** Whether the attributes change how names read inside the element: namespace declarations, mc:ProcessContent. */
  scopes: boolean;
  empty: boolean;
  end: number;
}

/** An opening or empty-element tag whose `<` stands at `lt`, read into `tag` (one object for every tag). */
function open_tag(xml: string, lt: number, tag: Tag): void {
  const after_name = name_end(xml, lt + 1);
  let attributes: Record<string, string> = NO_ATTRIBUTES;
  tag.name = xml.slice(lt + 1, after_name);
  tag.attributes = attributes;
  tag.scopes = false;
  let i = after_name;
  for (;;) {
    const spaced = skip_space(xml, i);
    const code = xml.charCodeAt(spaced);
    if (code === 0x3e /* > */) {
      tag.empty = false;
      tag.end = spaced + 1;
      return;
    }
    if (code === 0x2f /* / */) {
      if (xml.charCodeAt(spaced + 1) !== 0x3e) give_up();
      tag.empty = true;
      tag.end = spaced + 2;
      return;
    }
    if (spaced === i) give_up(); // attributes are separated by white space
    const after_key = name_end(xml, spaced);
    const key = xml.slice(spaced, after_key);
    let at = skip_space(xml, after_key);
    if (xml.charCodeAt(at) !== 0x3d /* = */) give_up();
    at = skip_space(xml, at + 1);
    const quote = xml[at];
    if (quote !== '"' && quote !== "'") give_up();
    const close = xml.indexOf(quote, at + 1);
    if (close < 0) give_up();
    const raw = xml.slice(at + 1, close);
    if (attributes === NO_ATTRIBUTES) tag.attributes = attributes = {};
    if (attributes[key] !== undefined || key === '__proto__' || /[<\t\n\r]/.test(raw)) give_up();
    attributes[key] = raw.includes('&') ? decode(raw) : raw;
    // A name beginning with x may be either: `x:ProcessContent` is markup compatibility's when x is bound to it.
    if ((xml.charCodeAt(spaced) === 0x78 /* x */ && is_declaration(key)) || is_process_content(key)) tag.scopes = true;
    i = close + 1;
  }
}

/**
 * Feeds the part's events to the handlers, for the elements of the vocabulary's namespaces. False when the part is
 * beyond this reader: the handlers may have seen some events by then and must start afresh. A handler's own
 * failure passes through.
 */
export function scan_xml(xml: string, vocabulary: Vocabulary, handlers: PartHandlers): boolean {
  try {
    scan(xml, new PartFilter(vocabulary), handlers);
    return true;
  } catch (error) {
    if (error instanceof GiveUp) return false;
    throw error;
  }
}

function scan(xml: string, filter: PartFilter, handlers: PartHandlers): void {
  if (FORBIDDEN.test(xml)) give_up();
  const on_text = handlers.text;
  const open_names: string[] = [];
  const open_locals: string[] = [];
  const tag: Tag = { name: '', attributes: {}, scopes: false, empty: false, end: 0 };
  let done = false;
  let at = 0;
  const declaration = DECLARATION.exec(xml);
  if (declaration !== null) at = declaration[0].length;
  for (;;) {
    const lt = xml.indexOf('<', at);
    const end = lt < 0 ? xml.length : lt;
    if (end > at) {
      const raw = xml.slice(at, end);
      if (open_names.length === 0) {
        if (!BLANK.test(raw)) give_up();
      } else {
        const text = char_data(raw);
        if (on_text && filter.reporting) on_text(text);
      }
    }
    if (lt < 0) break;
    const next = xml.charCodeAt(lt + 1);
    if (next === 0x2f /* / */) {
      // Only the innermost open element may close here; after its name nothing but white space and `>`.
      const name = open_names.pop();
      if (name === undefined || !xml.startsWith(name, lt + 2)) give_up();
      let gt = lt + 2 + name.length;
      if (xml.charCodeAt(gt) !== 0x3e) gt = skip_space(xml, gt); // writers rarely put space there
      if (xml.charCodeAt(gt) !== 0x3e) give_up();
      const local_name = open_locals.pop()!;
      if (filter.leave()) handlers.close(local_name);
      if (open_names.length === 0) done = true;
      at = gt + 1;
    } else if (next === 0x21 /* ! */ && xml.startsWith('<![CDATA[', lt) && open_names.length > 0) {
      const close = xml.indexOf(']]>', lt + 9);
      if (close < 0) give_up();
      const raw = xml.slice(lt + 9, close);
      if (on_text && filter.reporting) on_text(raw.includes('\r') ? raw.replace(/\r\n?/g, '\n') : raw);
      at = close + 3;
    } else {
      if (done) give_up(); // a second root
      open_tag(xml, lt, tag);
      const name = local(tag.name);
      if (filter.enter(tag.name, name, tag.attributes, tag.scopes)) handlers.open(name, tag.attributes, filter);
      if (!tag.empty) {
        open_names.push(tag.name);
        open_locals.push(name);
      } else {
        if (filter.leave()) handlers.close(name);
        if (open_names.length === 0) done = true;
      }
      at = tag.end;
    }
  }
  if (!done || open_names.length > 0) give_up();
}
