import type * as v from 'valibot';
import {
  AgentStatusShape,
  checkShape,
  PathsShape,
  PrinterListShape,
  RecentJobShape,
  TestPrintShape,
} from './answerShapes';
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
  const body: unknown = await response.json();
  if (!response.ok) {
    const error = body !== null && typeof body === 'object' ? (body as { error?: unknown }).error : undefined;
    if (error == null) throw new Error(`request failed (${response.status})`);
    // An error that is not text is shown as the agent wrote it, never as "[object Object]".
    throw new Error(typeof error === 'string' ? error : JSON.stringify(error));
  }
  return body as T;
}

async function get(path: string): Promise<Response> {
  return fetch((await agentBaseUrl()) + path);
}

async function postJson(path: string, body: object): Promise<Response> {
  return fetch((await agentBaseUrl()) + path, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
}

export async function getStatus(): Promise<AgentStatus> {
  return checkShape(AgentStatusShape, await readJson(await get('/api/status')));
}

export async function getPrinters(): Promise<PrinterInfo[]> {
  return checkShape(PrinterListShape, await readJson(await get('/api/printers')));
}

export async function pairWithCode(code: string, target: string): Promise<unknown> {
  return readJson(await postJson('/api/pair', { code, target }));
}

export async function pairWithApiKey(apiKey: string, target: string): Promise<unknown> {
  return readJson(await postJson('/api/pair', { apiKey, target }));
}

export async function testPrint(queue: string): Promise<{ message?: string | null }> {
  return checkShape(TestPrintShape, await readJson(await postJson('/api/test-print', { queue })));
}

// The diagnostics text is wanted even when the agent reports a failure.
export async function getDiagnostics(): Promise<string> {
  return (await get('/api/diagnostics')).text();
}

export async function getLogsDir(): Promise<string> {
  return checkShape(PathsShape, await readJson(await get('/api/paths'))).logsDir;
}
