// Types for stub_supplier.mjs, so that TypeScript tests can drive it; the behaviour is described there.

export declare const LOGIN_PATH: '/api/supplier/auth/login';
export declare const SYNC_PATH: '/api/supplier/products/sync';

export interface StubRequest {
  method: string;
  path: string;
  /** Header names and values as received: raw case, in order. */
  headers: [string, string][];
  body_text: string;
  /** The parsed JSON body, or undefined when the body is not JSON. */
  body: unknown;
  /** Date.now() when the request's head came, and when its body's last byte did. */
  started_at: number;
  received_at: number;
  /** Set on a held request once the client has closed its connection. */
  closed_by_client?: boolean;
}

export interface StubAnswer {
  status?: number;
  /** An object is sent as JSON, a text as it stands, undefined as an empty body. */
  body?: unknown;
  headers?: Record<string, string>;
  delay_ms?: number;
  /** False: no CORS headers, so a browser refuses the answer (taken by the preflight when one comes first). */
  cors?: boolean;
  /** True: the connection closes in the middle of the status line instead of an answer. */
  hang_up?: boolean;
  /** True: the request is never answered; 'body': the status line and headers come, the body never does. */
  hold?: boolean | 'body';
  /** Read the request's body at no more than this many bytes a second, as a slow line delivers it. */
  read_rate?: number;
}

export interface StubSupplier {
  /** `http://host:port`, no trailing slash. */
  origin: string;
  requests: StubRequest[];
  preflights: StubRequest[];
  script(path: string, answer?: StubAnswer): void;
  reset(): void;
  close(): Promise<void>;
}

export interface StubOptions {
  port?: number;
  host?: string;
  /** `status` is 'held' for a request held without an answer. */
  on_answer?: (method: string, path: string, status: number | 'held') => void;
}

export declare function start_stub_supplier(options?: StubOptions): Promise<StubSupplier>;

/** The test runner's hooks: node:test's before, after, beforeEach, or Vitest's beforeAll, afterAll, beforeEach. */
export interface TestHooks {
  before: (work: () => Promise<void>) => void;
  after: (work: () => Promise<void> | undefined) => void;
  before_each?: (work: () => void) => void;
}

export interface TestStub extends Omit<StubSupplier, 'close'> {
  /** Runs `work` with nothing listening where the stub was, then starts the stub there again. */
  while_stopped<T>(work: () => Promise<T>): Promise<T>;
}

export declare function stub_supplier_for_tests(hooks: TestHooks, options?: StubOptions): TestStub;
