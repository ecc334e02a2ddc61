/**
 * Stub supplier service for tests: a real HTTP server (plain Node, no dependencies) that speaks the two endpoints
 * the page calls, answers CORS preflights, records every request and plays answers a test scripts.
 *
 *   import { start_stub_supplier } from '<repo>/testkit/stub_supplier.mjs';
 *   const stub = await start_stub_supplier({ port: 0 });      // host defaults to 127.0.0.1; port 0 picks a free one
 *                                                            // on_answer(method, path, status), optional, per answer
 *   stub.origin                                              // 'http://127.0.0.1:<port>', no trailing slash
 *   stub.script('/api/supplier/auth/login', { status: 401, body: { ok: false, error: '密码错误' } });
 *   stub.requests                                            // every non-OPTIONS request, oldest first:
 *     // { method, path, headers: [[name, value], ...] as received (raw case and order), body_text, body,
 *     //   started_at, received_at }
 *     // body is the parsed JSON, or undefined when body_text is not JSON; started_at and received_at are the
 *     // Date.now() of the request's head and of its body's last byte
 *   stub.preflights                                          // every OPTIONS request, same shape, kept apart
 *   stub.reset();                                            // forgets requests, preflights and queued answers
 *   await stub.close();                                      // drops open connections and pending answers
 *
 * In a test file, stub_supplier_for_tests(hooks, options) starts one through the runner's hooks and gives a handle
 * with the same members (but close), and while_stopped(work).
 *
 * script(path, answer) queues one answer for the next request to that exact path; queued answers are used in order.
 * An answer is { status = 200, body, headers = {}, delay_ms = 0, cors = true, hang_up = false, hold = false,
 * read_rate }:
 *   body       an object (sent as JSON), a text (sent as it stands) or undefined (an empty body)
 *   headers    extra response headers, over the defaults (a JSON or text content type)
 *   delay_ms   wait this long before answering
 *   cors       false: answer without CORS headers, so a browser refuses it; such an answer is taken by the
 *              preflight when one comes first (the browser then never sends the request itself)
 *   hang_up    true: close the connection in the middle of the status line instead of answering (a transport failure)
 *   hold       true: take the request and never answer it; 'body': send the status line and headers, never the body.
 *              The request's record gets closed_by_client = true once the client closes the connection.
 *   read_rate  read the request's body at no more than this many bytes a second, as a slow line delivers it: what
 *              is not read yet waits in the socket, so the client's sending stalls as it would there
 * With nothing queued, the default answers are
 *   POST /api/supplier/auth/login    200 { ok: true, session: { email, access_token: 'stub-token-<n>', expires_at } }
 *   POST /api/supplier/products/sync 200 { ok: true, created: <number of products>, updated: 0 } when the request
 *                                    carries "Authorization: Bearer <non-empty token>", else 401 { ok: false, error }
 *   anything else                    404 (405 for a known path with a method other than POST)
 *
 * CORS: every answer echoes the request's Origin in Access-Control-Allow-Origin; preflights (OPTIONS) get 204 with
 * POST, OPTIONS and Authorization, Content-Type allowed, and a max age of 0 so that each request brings its own.
 *
 * As a program: node testkit/stub_supplier.mjs [--port 18080] [--host 127.0.0.1]
 * prints "stub supplier service listening on <origin>" once it listens, then one line per request (method, path,
 * status); never headers or bodies, which carry passwords and tokens.
 */
import http from 'node:http';
import { pathToFileURL } from 'node:url';

export const LOGIN_PATH = '/api/supplier/auth/login';
export const SYNC_PATH = '/api/supplier/products/sync';

const SESSION_LIFETIME_MS = 60 * 60 * 1000;

function parse_json(text) {
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

/**
 * The request's body as text. With a rate, each chunk counts as read once the bytes up to its end are due at that
 * rate: the stream pauses until then, so that the socket is not read meanwhile, and the body ends no earlier.
 */
function read_body(req, read_rate, timers) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    const started = Date.now();
    let read = 0;
    const after_due = (work) => {
      const wait = read_rate === undefined ? 0 : started + (read / read_rate) * 1000 - Date.now();
      if (wait <= 0) return work();
      const timer = setTimeout(() => {
        timers.delete(timer);
        work();
      }, wait);
      timers.add(timer);
    };
    req.on('data', (chunk) => {
      chunks.push(chunk);
      read += chunk.length;
      if (read_rate === undefined) return;
      req.pause();
      after_due(() => req.resume());
    });
    req.on('end', () => after_due(() => resolve(Buffer.concat(chunks).toString('utf8'))));
    req.on('error', reject);
  });
}

function pairs(raw_headers) {
  const result = [];
  for (let i = 0; i + 1 < raw_headers.length; i += 2) result.push([raw_headers[i], raw_headers[i + 1]]);
  return result;
}

function cors_headers(req) {
  const origin = req.headers.origin;
  return origin === undefined ? {} : { 'Access-Control-Allow-Origin': origin, Vary: 'Origin' };
}

function bearer_token(req) {
  const match = /^Bearer (.+)$/.exec(req.headers.authorization ?? '');
  return match ? match[1].trim() : '';
}

export async function start_stub_supplier({ port = 0, host = '127.0.0.1', on_answer } = {}) {
  const requests = [];
  const preflights = [];
  const queues = new Map();
  const timers = new Set();
  let issued = 0;

  const take = (path) => {
    const queue = queues.get(path);
    return queue && queue.length > 0 ? queue.shift() : undefined;
  };
  const peek = (path) => queues.get(path)?.[0];

  function default_answer(req, body) {
    const path = req.url;
    if (path !== LOGIN_PATH && path !== SYNC_PATH) return { status: 404, body: { ok: false, error: 'Not found' } };
    if (req.method !== 'POST') return { status: 405, body: { ok: false, error: 'Method not allowed' } };
    if (path === LOGIN_PATH) {
      issued += 1;
      const email = body && typeof body === 'object' ? body.email : undefined;
      const expires_at = new Date(Date.now() + SESSION_LIFETIME_MS).toISOString();
      return { status: 200, body: { ok: true, session: { email, access_token: `stub-token-${issued}`, expires_at } } };
    }
    if (bearer_token(req) === '') return { status: 401, body: { ok: false, error: 'Missing bearer token' } };
    const products = body && typeof body === 'object' && Array.isArray(body.products) ? body.products : [];
    return { status: 200, body: { ok: true, created: products.length, updated: 0 } };
  }

  function send(req, res, answer, record) {
    const { status = 200, body, headers = {}, cors = true, hang_up = false, hold = false } = answer;
    if (hold) {
      res.once('close', () => (record.closed_by_client = true));
      if (hold === 'body') {
        res.writeHead(status, { ...(cors ? cors_headers(req) : {}), 'Content-Type': 'application/json', ...headers });
        res.flushHeaders();
      }
      on_answer?.(req.method, req.url, hold === 'body' ? status : 'held');
      return;
    }
    if (hang_up) {
      // A few bytes of a status line first: a browser quietly resends a request whose reused connection closes
      // before any byte came back, and the test would never see the failure.
      req.socket.end('HTTP/1.1 2');
      return;
    }
    const text = body === undefined ? '' : typeof body === 'string' ? body : JSON.stringify(body);
    const type = typeof body === 'string' ? 'text/plain; charset=utf-8' : 'application/json; charset=utf-8';
    res.writeHead(status, {
      ...(cors ? cors_headers(req) : {}),
      ...(text === '' ? {} : { 'Content-Type': type }),
      ...headers,
    });
    res.end(text);
    on_answer?.(req.method, req.url, status);
  }

  function answer_later(req, res, answer, record) {
    const delay = answer.delay_ms ?? 0;
    if (delay <= 0) return send(req, res, answer, record);
    const timer = setTimeout(() => {
      timers.delete(timer);
      send(req, res, answer, record);
    }, delay);
    timers.add(timer);
  }

  function answer_preflight(req, res) {
    const scripted = peek(req.url);
    if (scripted && scripted.cors === false) {
      take(req.url);
      res.writeHead(204);
      res.end();
      on_answer?.(req.method, req.url, 204);
      return;
    }
    res.writeHead(204, {
      ...cors_headers(req),
      'Access-Control-Allow-Methods': 'POST, OPTIONS',
      'Access-Control-Allow-Headers': 'Authorization, Content-Type',
      'Access-Control-Max-Age': '0',
    });
    res.end();
    on_answer?.(req.method, req.url, 204);
  }

  const server = http.createServer(async (req, res) => {
    const started_at = Date.now();
    const read_rate = req.method === 'OPTIONS' ? undefined : peek(req.url)?.read_rate;
    let body_text;
    try {
      body_text = await read_body(req, read_rate, timers);
    } catch {
      return;
    }
    const body = parse_json(body_text);
    const record = {
      method: req.method,
      path: req.url,
      headers: pairs(req.rawHeaders),
      body_text,
      body,
      started_at,
      received_at: Date.now(),
    };
    if (req.method === 'OPTIONS') {
      preflights.push(record);
      answer_preflight(req, res);
      return;
    }
    requests.push(record);
    answer_later(req, res, take(req.url) ?? default_answer(req, body), record);
  });

  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => {
      server.off('error', reject);
      resolve();
    });
  });
  const address = server.address();
  const origin = `http://${address.family === 'IPv6' ? `[${address.address}]` : address.address}:${address.port}`;

  return {
    origin,
    requests,
    preflights,
    script(path, answer = {}) {
      if (!queues.has(path)) queues.set(path, []);
      queues.get(path).push(answer);
    },
    reset() {
      requests.length = 0;
      preflights.length = 0;
      queues.clear();
    },
    close() {
      for (const timer of timers) clearTimeout(timer);
      timers.clear();
      return new Promise((resolve) => {
        server.close(() => resolve());
        server.closeAllConnections();
      });
    },
  };
}

/**
 * The stub for one test file, started and stopped through its runner's hooks (node:test's `before`, `after` and
 * `beforeEach`, or Vitest's `beforeAll`, `afterAll` and `beforeEach`): started before the file's tests, reset before
 * each when `before_each` is given, closed after them. The handle stands for the running stub.
 */
export function stub_supplier_for_tests({ before, after, before_each }, options = {}) {
  let running;
  const current = () => {
    if (running === undefined) throw new Error('the stub supplier service is not running');
    return running;
  };
  before(async () => {
    running = await start_stub_supplier(options);
  });
  after(() => running?.close());
  before_each?.(() => running?.reset());
  return {
    get origin() {
      return current().origin;
    },
    get requests() {
      return current().requests;
    },
    get preflights() {
      return current().preflights;
    },
    script: (path, answer) => current().script(path, answer),
    reset: () => current().reset(),
    /** Runs `work` with nothing listening where the stub was, then starts the stub there again. */
    async while_stopped(work) {
      const { origin } = current();
      await current().close();
      running = undefined;
      try {
        return await work();
      } finally {
        running = await start_stub_supplier({ ...options, port: Number(new URL(origin).port) });
      }
    },
  };
}

function option(args, name, fallback) {
  const at = args.indexOf(name);
  return at >= 0 && at + 1 < args.length ? args[at + 1] : fallback;
}

async function main(args) {
  const port = Number(option(args, '--port', '18080'));
  const host = option(args, '--host', '127.0.0.1');
  if (!Number.isInteger(port) || port < 0 || port > 65535) {
    console.error(`stub supplier service: not a port: ${option(args, '--port', '')}`);
    process.exit(2);
  }
  const stub = await start_stub_supplier({
    port,
    host,
    on_answer: (method, path, status) => console.log(`${method} ${path} -> ${status}`),
  });
  console.log(`stub supplier service listening on ${stub.origin}`);
  const stop = () => stub.close().then(() => process.exit(0));
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  main(process.argv.slice(2)).catch((error) => {
    console.error(`stub supplier service: ${error.message}`);
    process.exit(1);
  });
}
