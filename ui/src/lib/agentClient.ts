import type * as v from 'valibot';
import {
  AgentStatusShape,
  checkShape,
  PathsShape,
  PrinterListShape,
  RecentJobShape,
  TestPrintShape,
} from './answerShapes';
import { LARGE_BODY_BYTES, largeBodyArriving, operatorRequest } from './operatorFirst';
import * as shell from './shell';

export type RecentJob = v.InferOutput<typeof RecentJobShape>;
export type AgentStatus = v.InferOutput<typeof AgentStatusShape>;
export type PrinterInfo = v.InferOutput<typeof PrinterListShape>[number];

// Filled by the first get_port answer and kept for the life of the page: after a
// restart the page keeps talking to the port it read first.
let cachedPort: number | undefined;

export async function getPort(): Promise<number> {
  if (cachedPort !== undefined) return cachedPort;
  const port = await shell.getPort();
  cachedPort = port;
  return port;
}

// The numeric address: the page's policy admits http://127.0.0.1:* and no host name.
export async function agentBaseUrl(): Promise<string> {
  return 'http://127.0.0.1:' + (await getPort());
}

export async function readJson<T>(response: Response): Promise<T> {
  return jsonAnswer<T>(response, await response.text());
}

// JSON.parse fails with the web view's own message, as the body's own reading would.
function jsonAnswer<T>(response: Response, text: string): T {
  const body: unknown = JSON.parse(text);
  if (!response.ok) {
    const error = body !== null && typeof body === 'object' ? (body as { error?: unknown }).error : undefined;
    if (error == null) throw new Error(`request failed (${response.status})`);
    // An error that is not text is shown as the agent wrote it, never as "[object Object]".
    throw new Error(typeof error === 'string' ? error : JSON.stringify(error));
  }
  return body as T;
}

// The answers are live state: kept out of the web view's cache, which would
// write every large status to disk and queue requests for one address behind
// an earlier one that has not answered.
async function get(path: string, signal?: AbortSignal): Promise<Response> {
  return fetch((await agentBaseUrl()) + path, { cache: 'no-store', signal });
}

async function postJson(path: string, body: object): Promise<Response> {
  return fetch((await agentBaseUrl()) + path, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
}

// The jobs of the last status read, already checked. The status comes every
// 1.5 s and its job list may be long and is mostly the same as the last one:
// a list equal to it is not checked again, and the same list is handed on.
let lastJobs: RecentJob[] | undefined;

const JOB_FIELDS = ['at', 'role', 'queue', 'result', 'error'] as const;

function sameJobs(list: unknown, known: RecentJob[]): list is RecentJob[] {
  if (!Array.isArray(list) || list.length !== known.length) return false;
  for (let i = 0; i < list.length; i++) {
    const job: unknown = list[i];
    if (job === null || typeof job !== 'object') return false;
    for (const field of JOB_FIELDS) if ((job as RecentJob)[field] !== known[i][field]) return false;
  }
  return true;
}

// The last successful status with the bytes it was read from: the same bytes
// again are neither decoded nor parsed again.
let lastAnswer: { bytes: Uint8Array; status: AgentStatus } | undefined;
// When the last status was read and how long its reading (a large body's),
// comparing, decoding, parsing and checking held the page's one thread.
let lastRead = { endedAt: -Infinity, tookMs: 0 };

function readStatus(response: Response, text: string): AgentStatus {
  const body = jsonAnswer<unknown>(response, text);
  const jobs = body !== null && typeof body === 'object' ? (body as { recentJobs?: unknown }).recentJobs : undefined;
  if (lastJobs !== undefined && sameJobs(jobs, lastJobs)) {
    return { ...checkShape(AgentStatusShape, { ...(body as object), recentJobs: null }), recentJobs: lastJobs };
  }
  const status = checkShape(AgentStatusShape, body);
  lastJobs = status.recentJobs ?? undefined;
  return status;
}

// Four bytes at a time: a 10 MB body compares in a few ms.
function sameBytes(a: Uint8Array, b: Uint8Array): boolean {
  if (a.length !== b.length) return false;
  const words = a.length >>> 2;
  const x = new Uint32Array(a.buffer, a.byteOffset, words);
  const y = new Uint32Array(b.buffer, b.byteOffset, words);
  for (let i = 0; i < words; i++) if (x[i] !== y[i]) return false;
  for (let i = words << 2; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

// Read as bytes and decoded here: the web view takes in a large body as bytes
// in about half the time it takes to read it as text. Read piece by piece:
// arrayBuffer() took in a 50 MB status in one task of 1 to 2 s on a busy
// machine, in which no click is seen; the pieces come in tasks of their own.
async function readBytes(response: Response): Promise<Uint8Array> {
  if (response.body === null) return new Uint8Array(await response.arrayBuffer());
  const reader = response.body.getReader();
  const pieces: Uint8Array[] = [];
  let length = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    pieces.push(value);
    length += value.length;
  }
  // Copied even when it came in one piece: that piece may be a view at any
  // offset into a larger buffer, and the comparison reads four bytes at a time.
  const bytes = new Uint8Array(length);
  let at = 0;
  for (const piece of pieces) {
    bytes.set(piece, at);
    at += piece.length;
  }
  return bytes;
}

export async function getStatus(): Promise<AgentStatus> {
  const controller = new AbortController();
  const response = await get('/api/status', controller.signal);
  const large = Number(response.headers.get('Content-Length')) >= LARGE_BODY_BYTES;
  const arrived = large ? largeBodyArriving(controller) : () => undefined;
  const arriving = performance.now();
  let bytes: Uint8Array;
  try {
    bytes = await readBytes(response);
  } finally {
    arrived();
  }
  const started = performance.now();
  // Taking in a large body holds the thread as well: a 50 MB status that
  // compares equal at once still took the page most of a second to read.
  const readMs = large ? started - arriving : 0;
  try {
    // A new object all the same: the cards work out their relative times anew.
    if (response.ok && lastAnswer !== undefined && sameBytes(lastAnswer.bytes, bytes)) {
      return { ...lastAnswer.status };
    }
    const status = readStatus(response, new TextDecoder().decode(bytes));
    lastAnswer = { bytes, status };
    return status;
  } finally {
    lastRead = { endedAt: performance.now(), tookMs: readMs + performance.now() - started };
  }
}

// A status so large that reading it takes the page a long while leaves it
// time for the operator: no new refresh until twice that time has passed.
export function statusStillDigesting(now = performance.now()): boolean {
  return now < lastRead.endedAt + 2 * lastRead.tookMs;
}

// The operator's own requests go before the status: see operatorFirst.
export async function getPrinters({ byOperator = false } = {}): Promise<PrinterInfo[]> {
  const read = async () => checkShape(PrinterListShape, await readJson(await get('/api/printers')));
  return byOperator ? operatorRequest(read) : read();
}

export function pairWithCode(code: string, target: string): Promise<unknown> {
  return operatorRequest(async () => readJson(await postJson('/api/pair', { code, target })));
}

export function pairWithApiKey(apiKey: string, target: string): Promise<unknown> {
  return operatorRequest(async () => readJson(await postJson('/api/pair', { apiKey, target })));
}

export function testPrint(queue: string): Promise<{ message?: string | null }> {
  return operatorRequest(async () =>
    checkShape(TestPrintShape, await readJson(await postJson('/api/test-print', { queue }))),
  );
}

// The diagnostics text is wanted even when the agent reports a failure.
export function getDiagnostics(): Promise<string> {
  return operatorRequest(async () => (await get('/api/diagnostics')).text());
}

export function getLogsDir(): Promise<string> {
  return operatorRequest(async () => checkShape(PathsShape, await readJson(await get('/api/paths'))).logsDir);
}
