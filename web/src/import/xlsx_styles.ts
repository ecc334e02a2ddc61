import type JSZip from 'jszip';
import { is_date_format } from './dates';
import { parse_part } from './xml_part';

/** For every cell style index (a cell's `s`), whether its number format shows a date or time. */
export async function read_date_styles(zip: JSZip, path: string | null): Promise<boolean[]> {
  const codes = new Map<number, string>();
  const format_ids: number[] = [];
  let in_cell_xfs = false;
  if (path !== null) {
    await parse_part(zip, path, {
      open(name, attributes) {
        if (name === 'numFmt') {
          const id = Number(attributes.numFmtId);
          if (Number.isInteger(id)) codes.set(id, attributes.formatCode ?? '');
        } else if (name === 'cellXfs') in_cell_xfs = true;
        else if (name === 'xf' && in_cell_xfs) format_ids.push(Number(attributes.numFmtId ?? 0));
      },
      close(name) {
        if (name === 'cellXfs') in_cell_xfs = false;
      },
    });
  }
  return format_ids.map((id) => is_date_format(id, codes));
}
