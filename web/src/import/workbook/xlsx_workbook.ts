import type { WorkbookArchive } from './archive';
import { content_type_of } from './content_types';
import { at_paths } from './xml/element_paths';
import { RELATIONSHIP_IDS, RELATIONSHIPS, SPREADSHEET } from './xml/namespaces';
import type { NameScope } from './xml/part_filter';
import { fold_case } from './part_names';
import { parse_part } from './xml/xml_part';

interface Relationship {
  type: string;
  target: string;
}

export interface WorkbookParts {
  /** The first worksheet in tab order, hidden ones included; null when the workbook has none. */
  first_worksheet: string | null;
  date1904: boolean;
  styles: string | null;
  shared_strings: string | null;
}

/** Main-part content types of workbooks in XML: ordinary, template, macro-enabled workbook and template, add-in. */
const WORKBOOK_TYPES: ReadonlySet<string> = new Set([
  'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml',
  'application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml',
  'application/vnd.ms-excel.sheet.macroenabled.main+xml',
  'application/vnd.ms-excel.template.macroenabled.main+xml',
  'application/vnd.ms-excel.addin.macroenabled.main+xml',
]);

/** Resolves a relationship target against the folder of the part that names it. */
function resolve(from_part: string, target: string): string {
  const segments = target.startsWith('/') ? [] : from_part.split('/').slice(0, -1);
  for (const segment of target.split('/')) {
    if (segment === '' || segment === '.') continue;
    if (segment === '..') segments.pop();
    else segments.push(segment);
  }
  return segments.join('/');
}

function rels_path(part: string): string {
  const slash = part.lastIndexOf('/');
  return `${part.slice(0, slash + 1)}_rels/${part.slice(slash + 1)}.rels`;
}

async function relationships(archive: WorkbookArchive, part: string): Promise<Map<string, Relationship>> {
  const found = new Map<string, Relationship>();
  const on_relationship = (attributes: Record<string, string>) => {
    if (attributes.TargetMode === 'External') return;
    const { Id: id, Type: type = '', Target: target } = attributes;
    if (id !== undefined && target !== undefined) found.set(id, { type, target: resolve(part, target) });
  };
  await parse_part(archive, rels_path(part), RELATIONSHIPS, at_paths(new Map([['Relationships/Relationship', on_relationship]])));
  return found;
}

/** Relationship types end alike in the transitional and the strict flavour of the format. */
function of_type(rels: Map<string, Relationship>, suffix: string): string | null {
  for (const rel of rels.values()) if (rel.type.endsWith(suffix)) return rel.target;
  return null;
}

/**
 * A sheet's relationship id: its `id` attribute in the relationships namespace, whatever prefix the part gave it
 * (`r:id`, `ns2:id`). A prefix that the part never declares is taken at its word.
 */
function relationship_id(attributes: Record<string, string>, names: NameScope): string | undefined {
  for (const key of Object.keys(attributes)) {
    const colon = key.indexOf(':');
    if (colon < 0 || key.slice(colon + 1) !== 'id') continue;
    const uri = names.namespace_of(key.slice(0, colon));
    if (uri === undefined || RELATIONSHIP_IDS.has(uri)) return attributes[key];
  }
  return undefined;
}

function counts_as_set(flag: string | undefined): boolean {
  return flag === '1' || flag === 'true';
}

/**
 * Finds the workbook part through the package's relationships, and in it the sheet list and the date system.
 * Null when the package holds no workbook in XML: its main part is missing or of another type, such as a binary
 * workbook or a word-processing document.
 */
export async function read_workbook_parts(archive: WorkbookArchive): Promise<WorkbookParts | null> {
  const package_rels = await relationships(archive, '');
  const workbook = of_type(package_rels, '/officeDocument') ?? 'xl/workbook.xml';
  const type = await content_type_of(archive, workbook);
  if (type === null || !WORKBOOK_TYPES.has(fold_case(type))) return null;
  const rels = await relationships(archive, workbook);
  const sheet_ids: string[] = [];
  let date1904 = false;
  const found = await parse_part(
    archive,
    workbook,
    SPREADSHEET,
    at_paths(
      new Map([
        ['workbook/workbookPr', (attributes) => (date1904 = counts_as_set(attributes.date1904))],
        [
          'workbook/sheets/sheet',
          (attributes, names) => {
            const id = relationship_id(attributes, names);
            if (id !== undefined) sheet_ids.push(id);
          },
        ],
      ]),
    ),
  );
  if (!found) return null;
  const first = sheet_ids.map((id) => rels.get(id)).find((rel) => rel !== undefined && rel.type.endsWith('/worksheet'));
  return {
    first_worksheet: first?.target ?? null,
    date1904,
    styles: of_type(rels, '/styles'),
    shared_strings: of_type(rels, '/sharedStrings'),
  };
}
