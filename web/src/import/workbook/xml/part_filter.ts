import type { Vocabulary } from './namespaces';

/** The namespace bindings in force at one element. */
export interface NameScope {
  /** The namespace bound to a prefix; undefined when the part never declares it. */
  namespace_of(prefix: string): string | undefined;
}

/** Whether an attribute name declares a namespace (`xmlns` or `xmlns:p`). */
export function is_declaration(key: string): boolean {
  return key.startsWith('xmlns') && (key.length === 5 || key.charCodeAt(5) === 0x3a);
}

/** Whether an attribute names elements whose content is read although they themselves are not (`mc:ProcessContent`). */
export function is_process_content(key: string): boolean {
  return key.endsWith(':ProcessContent');
}

/** Whether the attributes change how the names inside their element read: namespace declarations, `mc:ProcessContent`. */
export function scopes_names(attributes: Record<string, string>): boolean {
  return Object.keys(attributes).some((key) => is_declaration(key) || is_process_content(key));
}

const MARKUP_COMPATIBILITY = 'http://schemas.openxmlformats.org/markup-compatibility/2006';

/** `startsWith` for the short prefixes of element names, without the cost of a call into the runtime. */
function starts_with(text: string, start: string): boolean {
  for (let i = 0; i < start.length; i += 1) if (text.charCodeAt(i) !== start.charCodeAt(i)) return false;
  return true;
}

interface Bindings {
  /** Whether unprefixed names are the vocabulary's; they are while no default namespace is declared. */
  default_ours: boolean;
  default_uri: string;
  uris: ReadonlyMap<string, string>;
  /** The elements of other namespaces whose content is read: `uri local`, or `uri *` for all of a namespace. */
  processed: ReadonlySet<string>;
  /** The depth of the element that declared them. */
  depth: number;
}

/**
 * Decides which elements of a part its handlers see: those of the part's vocabulary, outside extension lists.
 * An element of another namespace, or an `extLst`, is passed over with everything inside it, so that an
 * extension's element never stands in for the main element of the same local name; but one that an
 * `mc:ProcessContent` in force names is only left out itself, and its content read in its place. A prefix that the
 * part never declares is taken as the vocabulary's, as it was before names were resolved.
 */
export class PartFilter implements NameScope {
  private bindings: Bindings = { default_ours: true, default_uri: '', uris: new Map(), processed: new Set(), depth: 0 };
  /** The bindings that elements further out declared, innermost last. */
  private readonly outer: Bindings[] = [];
  private depth = 0;
  private default_ours = true;
  /** The depth of the element that declared the bindings in force; 0 for none. */
  private declared_at = 0;
  /** The prefix last looked up and whether it is the vocabulary's: parts tend to give every element one prefix. */
  private last_prefix = '';
  private last_prefix_ours = true;
  /** Depth inside the outermost element passed over; 0 while the handlers see what is read. */
  private passed_over = 0;
  /** The depths of the elements left out whose content is read, innermost last. */
  private readonly left_out: number[] = [];
  private innermost_left_out = 0;

  constructor(private readonly vocabulary: Vocabulary) {}

  get reporting(): boolean {
    return this.passed_over === 0;
  }

  /** The namespace bound to a prefix at the element last entered. */
  namespace_of(prefix: string): string | undefined {
    return this.bindings.uris.get(prefix);
  }

  /** Enters an element; true when the handlers see it. `scopes` says whether `scopes_names` holds for its attributes. */
  enter(name: string, local: string, attributes: Record<string, string>, scopes: boolean): boolean {
    this.depth += 1;
    // Most elements of a large part: declaring nothing, of the vocabulary, named otherwise than in extLst's length.
    if (this.passed_over === 0 && !scopes && local.length !== 6) {
      if (name.length === local.length ? this.default_ours : this.prefixed_ours(name, local)) return true;
    }
    return this.enter_other(name, local, attributes, scopes);
  }

  /** Leaves the element last entered; true when the handlers saw it. */
  leave(): boolean {
    if (this.depth === this.declared_at) this.restore();
    const depth = this.depth;
    this.depth -= 1;
    if (this.passed_over !== 0) {
      this.passed_over -= 1;
      return false;
    }
    if (depth !== this.innermost_left_out) return true;
    this.left_out.pop();
    this.innermost_left_out = this.left_out.length === 0 ? 0 : this.left_out[this.left_out.length - 1];
    return false;
  }

  private enter_other(name: string, local: string, attributes: Record<string, string>, scopes: boolean): boolean {
    if (this.passed_over !== 0) {
      this.passed_over += 1;
      return false;
    }
    if (scopes) this.declare(attributes);
    const ours = name.length === local.length ? this.default_ours : this.prefixed_ours(name, local);
    if (ours && local !== 'extLst') return true;
    if (!ours && this.content_processed(name, local)) {
      this.left_out.push(this.depth);
      this.innermost_left_out = this.depth;
    } else {
      this.passed_over = 1;
    }
    return false;
  }

  private content_processed(name: string, local: string): boolean {
    const { processed, uris, default_uri } = this.bindings;
    if (processed.size === 0) return false;
    const uri = name.length === local.length ? default_uri : uris.get(name.slice(0, name.length - local.length - 1));
    return processed.has(`${uri} ${local}`) || processed.has(`${uri} *`);
  }

  private prefixed_ours(name: string, local: string): boolean {
    const length = name.length - local.length - 1;
    if (length === this.last_prefix.length && starts_with(name, this.last_prefix)) return this.last_prefix_ours;
    const prefix = name.slice(0, length);
    const uri = this.bindings.uris.get(prefix);
    this.last_prefix = prefix;
    this.last_prefix_ours = uri === undefined || this.vocabulary.has(uri);
    return this.last_prefix_ours;
  }

  /** The names that an `mc:ProcessContent` among the attributes adds to those in force, resolved by `uris`. */
  private processed_names(attributes: Record<string, string>, uris: ReadonlyMap<string, string>): ReadonlySet<string> {
    const names = Object.keys(attributes).filter(
      (key) => is_process_content(key) && uris.get(key.slice(0, key.indexOf(':'))) === MARKUP_COMPATIBILITY,
    );
    if (names.length === 0) return this.bindings.processed;
    const processed = new Set(this.bindings.processed);
    for (const key of names) {
      for (const qualified of attributes[key].split(/[ \t\r\n]+/)) {
        const colon = qualified.indexOf(':');
        const uri = colon < 0 ? undefined : uris.get(qualified.slice(0, colon));
        if (uri !== undefined) processed.add(`${uri} ${qualified.slice(colon + 1)}`);
      }
    }
    return processed;
  }

  private restore(): void {
    this.bindings = this.outer.pop()!;
    this.default_ours = this.bindings.default_ours;
    this.declared_at = this.bindings.depth;
    this.last_prefix = '';
  }

  private declare(attributes: Record<string, string>): void {
    const uris = new Map(this.bindings.uris);
    let { default_ours, default_uri } = this.bindings;
    for (const key of Object.keys(attributes)) {
      const uri = attributes[key];
      if (key === 'xmlns') {
        default_ours = uri === '' || this.vocabulary.has(uri);
        default_uri = uri;
      } else if (is_declaration(key)) uris.set(key.slice(6), uri);
    }
    const processed = this.processed_names(attributes, uris);
    this.outer.push(this.bindings);
    this.bindings = { default_ours, default_uri, uris, processed, depth: this.depth };
    this.default_ours = default_ours;
    this.declared_at = this.depth;
    this.last_prefix = '';
  }
}
