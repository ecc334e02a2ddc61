import type { WorkbookArchive } from './archive';
import { is_date_format } from './dates';
import { at_paths } from './xml/element_paths';
import { SPREADSHEET } from './xml/namespaces';
import { parse_part } from './xml/xml_part';

/** For every cell style index (a cell's `s`), whether its number format shows a date or time. */
export async function read_date_styles(archive: WorkbookArchive, path: string | null): Promise<boolean[]> {
  const codes = new Map<number, string>();
  const format_ids: number[] = [];
  if (path !== null) {
    // Only the workbook's own format list counts: differential formats (`dxf`) carry a `numFmt` of their own.
    await parse_part(
      archive,
      path,
      SPREADSHEET,
      at_paths(
        new Map([
          [
            'styleSheet/numFmts/numFmt',
            (attributes) => {
              const id = Number(attributes.numFmtId);
              if (Number.isInteger(id)) codes.set(id, attributes.formatCode ?? '');
            },
          ],
          ['styleSheet/cellXfs/xf', (attributes) => format_ids.push(Number(attributes.numFmtId ?? 0))],
        ]),
      ),
    );
  }
  return format_ids.map((id) => is_date_format(id, codes));
}
