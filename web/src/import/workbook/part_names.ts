import type JSZip from 'jszip';

/** Package part names compare without regard to ASCII case (and only ASCII case). */
export function fold_case(name: string): string {
  return name.replace(/[A-Z]+/g, (letters) => letters.toLowerCase());
}

/** The archive's entry for a part name: the entry of that exact name, else the first that differs only in case. */
export function find_part(zip: JSZip, name: string): JSZip.JSZipObject | null {
  const exact = zip.file(name);
  if (exact !== null) return exact;
  const folded = fold_case(name);
  for (const entry of Object.values(zip.files)) if (!entry.dir && fold_case(entry.name) === folded) return entry;
  return null;
}
