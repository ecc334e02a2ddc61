import type { WorkbookArchive } from './archive';
import { at_paths } from './xml/element_paths';
import { CONTENT_TYPES } from './xml/namespaces';
import { fold_case } from './part_names';
import { parse_part } from './xml/xml_part';

/**
 * The content type that the package's `[Content_Types].xml` gives a part: its override, else the default for its
 * extension; null when it gives none. Part names and extensions compare without regard to ASCII case.
 */
export async function content_type_of(archive: WorkbookArchive, part: string): Promise<string | null> {
  const name = fold_case(`/${part}`);
  const dot = part.lastIndexOf('.');
  const extension = dot > part.lastIndexOf('/') ? fold_case(part.slice(dot + 1)) : null;
  let override: string | null = null;
  let by_extension: string | null = null;
  await parse_part(
    archive,
    '[Content_Types].xml',
    CONTENT_TYPES,
    at_paths(
      new Map([
        [
          'Types/Override',
          ({ PartName: part_name, ContentType: type }) => {
            if (override === null && part_name !== undefined && fold_case(part_name) === name) override = type ?? null;
          },
        ],
        [
          'Types/Default',
          ({ Extension: ext, ContentType: type }) => {
            if (by_extension === null && ext !== undefined && fold_case(ext) === extension) by_extension = type ?? null;
          },
        ],
      ]),
    ),
  );
  return override ?? by_extension;
}
