import JSZip from 'jszip';
import { check_declared_size, declared_size, entry_chunks } from './inflate';
import { fold_case } from './part_names';

const MiB = 1024 * 1024;

/**
 * How far the parts read from one workbook may inflate together. The largest real total we know of is 56 MiB (a
 * workbook of long shared strings); each part alone is held to its own limits as well.
 */
export const WORKBOOK_INFLATION_LIMIT = 128 * MiB;

/** The failure of a workbook whose parts together would inflate past the limit. */
export class OversizedWorkbookError extends Error {
  constructor() {
    super(
      `表格文件的各个部分解压后合计超过 ${WORKBOOK_INFLATION_LIMIT / MiB} MiB，不像是正常的表格文件，已停止导入。`,
    );
  }
}

/**
 * A workbook's zip archive, with the inflation budget that the parts read from it share. A part counts once, by the
 * size that its directory record declares, before it is inflated: so a workbook over the budget is refused before the
 * part that passes it takes any time or memory.
 */
export class WorkbookArchive {
  private readonly claimed = new Set<string>();
  private claimed_size = 0;

  private constructor(private readonly zip: JSZip) {}

  static async open(bytes: Uint8Array | ArrayBuffer): Promise<WorkbookArchive> {
    return new WorkbookArchive(await JSZip.loadAsync(bytes));
  }

  /** The entry for a part name: the entry of that exact name, else the first that differs only in ASCII case. */
  private find(name: string): JSZip.JSZipObject | null {
    const exact = this.zip.file(name);
    if (exact !== null) return exact;
    const folded = fold_case(name);
    for (const entry of Object.values(this.zip.files)) if (!entry.dir && fold_case(entry.name) === folded) return entry;
    return null;
  }

  /**
   * Counts a part against the budget, once, also when another reader of the same bytes inflates it; a name that the
   * archive lacks counts nothing.
   */
  claim(name: string | null): void {
    const entry = name === null ? null : this.find(name);
    if (entry !== null) this.count(entry);
  }

  /** A part's inflated bytes, in chunks, once it is counted; null when the archive has no such part. */
  async part_chunks(name: string): Promise<Uint8Array[] | null> {
    const entry = this.find(name);
    if (entry === null) return null;
    this.count(entry);
    return entry_chunks(entry);
  }

  private count(entry: JSZip.JSZipObject): void {
    if (this.claimed.has(entry.name)) return;
    check_declared_size(entry);
    this.claimed.add(entry.name);
    this.claimed_size += declared_size(entry);
    if (this.claimed_size > WORKBOOK_INFLATION_LIMIT) throw new OversizedWorkbookError();
  }
}
