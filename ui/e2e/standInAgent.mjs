// A stand-in agent on node's HTTP server for what the C++ stand-in cannot do:
// answers held back for a chosen time (or for ever) and bodies of tens of
// megabytes serialised once. It logs when each request arrives and when its
// answer was handed whole to the socket, and counts the requests of each route
// that are still waiting for their answer.
import { createServer } from 'node:http';
import { performance } from 'node:perf_hooks';

// Timing-Allow-Origin lets the benchmarks read when each answer's first byte came.
const cors = { 'Access-Control-Allow-Origin': '*', 'Timing-Allow-Origin': '*' };

// delayMs holds the answer back (Infinity: for ever); with headersFirst the
// status line and headers go at once and only the body waits; with vary each
// answer ends in a different number of blanks, the same JSON in a new text;
// each(n) answers the route's n-th request (from 0) with its own small JSON, so
// that a test can tell which request the page shows.
/** @typedef {{ status?: number, json?: unknown, text?: string, delayMs?: number, headersFirst?: boolean, vary?: boolean, each?: (n: number) => unknown }} Answer */

/** @returns {Record<string, Answer>} */
const defaults = () => ({
  'GET /api/status': {
    json: { phase: 'CONNECTED', detail: null, lastSeen: new Date().toISOString(), printerCount: 1, recentJobs: [] },
  },
  'GET /api/printers': { json: [{ name: 'Caja' }] },
  'POST /api/test-print': { json: { message: 'Página de prueba enviada' } },
  'POST /api/pair': { json: { ok: true } },
  'GET /api/paths': { json: { logsDir: '/var/log/orvel' } },
  'GET /api/diagnostics': { text: 'diagnóstico del agente' },
});

export async function startStandInAgent() {
  /** @type {Map<string, { status: number, type: string, body: Buffer, delayMs: number, headersFirst: boolean, vary?: boolean, each?: (n: number) => unknown }>} */
  const routes = new Map();
  /** @type {Array<{ route: string, at: number, sentAt?: number }>} */
  const arrivals = [];
  /** @type {Map<string, number>} */
  const waiting = new Map();
  /** @type {Map<string, number>} */
  const mostWaiting = new Map();
  const timers = new Set();

  /** @param {string} route @param {Answer} answer */
  const set = (route, answer) => {
    const text = answer.text !== undefined;
    routes.set(route, {
      status: answer.status ?? 200,
      type: text ? 'text/plain; charset=utf-8' : 'application/json',
      body: Buffer.from(text ? answer.text : JSON.stringify(answer.json ?? null)),
      delayMs: answer.delayMs ?? 0,
      headersFirst: answer.headersFirst ?? false,
      vary: answer.vary ?? false,
      each: answer.each,
    });
  };
  for (const [route, answer] of Object.entries(defaults())) set(route, answer);

  const server = createServer((req, res) => {
    const route = `${req.method} ${req.url}`;
    const arrival = { route, at: performance.now() };
    arrivals.push(arrival);
    req.resume();
    if (req.method === 'OPTIONS') {
      res.writeHead(204, {
        ...cors,
        'Access-Control-Allow-Methods': 'GET, POST, OPTIONS',
        'Access-Control-Allow-Headers': 'Content-Type',
      });
      res.end();
      return;
    }
    const answer = routes.get(route) ?? {
      status: 404,
      type: 'application/json',
      body: Buffer.from('{"error":"sin ruta"}'),
      delayMs: 0,
      headersFirst: false,
    };
    waiting.set(route, (waiting.get(route) ?? 0) + 1);
    mostWaiting.set(route, Math.max(mostWaiting.get(route) ?? 0, waiting.get(route)));
    let done = false;
    const finish = () => {
      if (done) return;
      done = true;
      waiting.set(route, waiting.get(route) - 1);
    };
    res.once('close', finish);
    const body = answer.each
      ? Buffer.from(JSON.stringify(answer.each(arrivals.filter((a) => a.route === route).length - 1)))
      : answer.vary
        ? Buffer.concat([answer.body, Buffer.alloc(arrivals.length % 7, ' ')])
        : answer.body;
    const head = () =>
      res.writeHead(answer.status, { ...cors, 'Content-Type': answer.type, 'Content-Length': body.length });
    const send = () => {
      if (!res.headersSent) head();
      res.end(body, () => {
        arrival.sentAt = performance.now();
        finish();
      });
    };
    if (answer.delayMs === 0) return send();
    if (answer.headersFirst) {
      head();
      res.flushHeaders();
    }
    if (!Number.isFinite(answer.delayMs)) return; // never answered
    const timer = setTimeout(() => {
      timers.delete(timer);
      send();
    }, answer.delayMs);
    timers.add(timer);
  });
  // A held-back answer must not be cut by the server's own time limits.
  server.requestTimeout = 0;
  server.headersTimeout = 0;
  server.keepAliveTimeout = 60_000;
  await new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(undefined)));
  const address = /** @type {import('node:net').AddressInfo} */ (server.address());

  return {
    port: address.port,
    set,
    /** Arrival times (performance.now() of this process) of a route's requests. */
    arrivals: (/** @type {string} */ route) => arrivals.filter((a) => a.route === route).map((a) => a.at),
    /** Arrival and fully-sent times of a route's requests; sentAt is missing while the answer is unsent. */
    log: (/** @type {string} */ route) => arrivals.filter((a) => a.route === route).map((a) => ({ ...a })),
    count: (/** @type {string} */ route) => arrivals.filter((a) => a.route === route).length,
    /** How many requests of the route are still waiting for their answer. */
    waiting: (/** @type {string} */ route) => waiting.get(route) ?? 0,
    /** The most requests of the route that ever waited at once. */
    mostWaiting: (/** @type {string} */ route) => mostWaiting.get(route) ?? 0,
    resetMostWaiting: () => mostWaiting.clear(),
    stop: () =>
      /** @type {Promise<void>} */ (
        new Promise((resolve) => {
          for (const timer of timers) clearTimeout(timer);
          server.closeAllConnections();
          server.close(() => resolve());
        })
      ),
  };
}
