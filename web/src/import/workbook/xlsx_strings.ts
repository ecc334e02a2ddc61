import type { WorkbookArchive } from './archive';
import { cell_to_text } from './cell_text';
import { SPREADSHEET } from './xml/namespaces';
import type { PartHandlers } from './xml/part_handlers';
import { parse_large_part } from './xml/xml_part';

const ESCAPED = /_x([0-9A-Fa-f]{4})_/g;

/** Characters that XML cannot carry are written as _xHHHH_ inside sheet texts. */
export function unescape_sheet_text(text: string): string {
  return text.includes('_x') ? text.replace(ESCAPED, (_, hex: string) => String.fromCharCode(parseInt(hex, 16))) : text;
}

/**
 * Collects the text of one string item (`si` or an inline `is`): its plain `t`, or its runs' `t`s in order.
 * Phonetic guides (`rPh`) are annotations, not part of the text.
 */
export class StringItemReader {
  private runs: string[] = [];
  private rich = false;
  private in_text = false;
  private phonetic_depth = 0;
  private current = '';

  open(name: string): void {
    if (name === 'rPh') this.phonetic_depth += 1;
    else if (this.phonetic_depth > 0) return;
    else if (name === 'r') this.rich = true;
    else if (name === 't') {
      this.in_text = true;
      this.current = '';
    }
  }

  close(name: string): void {
    if (name === 'rPh') this.phonetic_depth -= 1;
    else if (name === 't' && this.in_text) {
      this.in_text = false;
      this.runs.push(unescape_sheet_text(this.current));
    }
  }

  text(text: string): void {
    if (this.in_text) this.current += text;
  }

  /** The item's cell text; the reader is ready for the next item. */
  take(): string {
    const text = cell_to_text(this.rich ? { rich_text: this.runs } : this.runs.join(''));
    this.runs = [];
    this.rich = false;
    this.in_text = false;
    this.phonetic_depth = 0;
    return text;
  }
}

function string_table_parse(): { handlers: PartHandlers; texts: string[] } {
  const texts: string[] = [];
  const item = new StringItemReader();
  let in_item = false;
  const handlers: PartHandlers = {
    open(name) {
      if (name === 'si') in_item = true;
      else if (in_item) item.open(name);
    },
    close(name) {
      if (name === 'si') {
        in_item = false;
        texts.push(item.take());
      } else if (in_item) item.close(name);
    },
    text(text) {
      if (in_item) item.text(text);
    },
  };
  return { handlers, texts };
}

/** The cell texts of the shared string table, by index. */
export async function read_shared_strings(archive: WorkbookArchive, path: string | null): Promise<string[]> {
  if (path === null) return [];
  return (await parse_large_part(archive, path, SPREADSHEET, string_table_parse))?.texts ?? [];
}
