/** The XML namespaces whose elements one kind of part is made of. */
export type Vocabulary = ReadonlySet<string>;

/** SpreadsheetML's main namespace, in its transitional and its strict form. */
export const SPREADSHEET: Vocabulary = new Set([
  'http://schemas.openxmlformats.org/spreadsheetml/2006/main',
  'http://purl.oclc.org/ooxml/spreadsheetml/main',
]);

export const RELATIONSHIPS: Vocabulary = new Set(['http://schemas.openxmlformats.org/package/2006/relationships']);

export const CONTENT_TYPES: Vocabulary = new Set(['http://schemas.openxmlformats.org/package/2006/content-types']);

/** The namespace of relationship-id attributes such as a sheet's `r:id`, transitional and strict. */
export const RELATIONSHIP_IDS: Vocabulary = new Set([
  'http://schemas.openxmlformats.org/officeDocument/2006/relationships',
  'http://purl.oclc.org/ooxml/officeDocument/relationships',
]);
