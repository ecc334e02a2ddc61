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

export function declares_namespaces(attributes: Record<string, string>): boolean {
  return Object.keys(attributes).some(is_declaration);
}

/** `startsWith` for the short prefixes of element names, without the cost of a call into the runtime. */
function starts_with(text: string, start: string): boolean {
  for (let i = 0; i < start.length; i += 1) if (text.charCodeAt(i) !== start.charCodeAt(i)) return false;
  return true;
}

interface Bindings {
  /** Whether unprefixed names are the vocabulary's; they are while no default namespace is declared. */
  default_ours: boolean;
  uris: ReadonlyMap<string, string>;
  /** The depth of the element that declared them. */
  depth: number;
}

/**
 * Decides which elements of a part its handlers see: those of the part's vocabulary, outside extension lists.
 * An element of another namespace, or an `extLst`, is passed over with everything inside it, so that an
 * extension's element never stands in for the main element of the same local name. A prefix that the part never
 * declares is taken as the vocabulary's, as it was before names were resolved.
 */
export class PartFilter implements NameScope {
  private bindings: Bindings = { default_ours: true, uris: new Map(), depth: 0 };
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

  constructor(private readonly vocabulary: Vocabulary) {}

  get reporting(): boolean {
    return this.passed_over === 0;
  }

  /** The namespace bound to a prefix at the element last entered. */
  namespace_of(prefix: string): string | undefined {
    return this.bindings.uris.get(prefix);
  }

  /** Enters an element; true when the handlers see it. `declares` says whether its attributes declare namespaces. */
  enter(name: string, local: string, attributes: Record<string, string>, declares: boolean): boolean {
    this.depth += 1;
    // Most elements of a large part: declaring nothing, of the vocabulary, named otherwise than in extLst's length.
    if (this.passed_over === 0 && !declares && local.length !== 6) {
      if (name.length === local.length ? this.default_ours : this.prefixed_ours(name, local)) return true;
    }
    return this.enter_other(name, local, attributes, declares);
  }

  /** Leaves the element last entered; true when the handlers saw it. */
  leave(): boolean {
    if (this.depth === this.declared_at) this.restore();
    this.depth -= 1;
    if (this.passed_over === 0) return true;
    this.passed_over -= 1;
    return false;
  }

  private enter_other(name: string, local: string, attributes: Record<string, string>, declares: boolean): boolean {
    if (this.passed_over !== 0) {
      this.passed_over += 1;
      return false;
    }
    if (declares) this.declare(attributes);
    if ((name.length === local.length ? this.default_ours : this.prefixed_ours(name, local)) && local !== 'extLst') {
      return true;
    }
    this.passed_over = 1;
    return false;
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

  private restore(): void {
    this.bindings = this.outer.pop()!;
    this.default_ours = this.bindings.default_ours;
    this.declared_at = this.bindings.depth;
    this.last_prefix = '';
  }

  private declare(attributes: Record<string, string>): void {
    const uris = new Map(this.bindings.uris);
    let default_ours = this.default_ours;
    for (const key of Object.keys(attributes)) {
      const uri = attributes[key];
      if (key === 'xmlns') default_ours = uri === '' || this.vocabulary.has(uri);
      else if (is_declaration(key)) uris.set(key.slice(6), uri);
    }
    this.outer.push(this.bindings);
    this.bindings = { default_ours, uris, depth: this.depth };
    this.default_ours = default_ours;
    this.declared_at = this.depth;
    this.last_prefix = '';
  }
}
