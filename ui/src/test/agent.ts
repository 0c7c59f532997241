// Stands in for the agent in unit tests: a route table answering the page's
// requests, either through a real HTTP server on 127.0.0.1 (startAgent) or
// in-process through fetch (installAgent), for tests on a fake clock: Node's
// own fetch runs its timers on the page's clock and breaks when that is faked.
import { createServer, type IncomingMessage, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import { vi } from 'vitest';

export type AgentRequest = { method: string; path: string; contentType?: string; body: string };
export type AgentAnswer = { status?: number; json?: unknown; text?: string } | 'drop';
export type Route = (request: AgentRequest) => AgentAnswer | Promise<AgentAnswer>;

function routeTable(routes: Record<string, Route>) {
  const requests: AgentRequest[] = [];
  return {
    routes,
    requests,
    count: (key: string) => requests.filter((r) => `${r.method} ${r.path}` === key).length,
    async answer(request: AgentRequest): Promise<AgentAnswer> {
      requests.push(request);
      const route = routes[`${request.method} ${request.path}`];
      return route ? route(request) : { status: 404, json: { error: 'not found' } };
    },
  };
}

const bodyOf = (answer: Exclude<AgentAnswer, 'drop'>) => answer.text ?? JSON.stringify(answer.json ?? null);
const typeOf = (answer: Exclude<AgentAnswer, 'drop'>) =>
  answer.text !== undefined ? 'text/plain' : 'application/json';

export async function startAgent(routes: Record<string, Route> = {}) {
  const table = routeTable(routes);

  const handle = async (req: IncomingMessage, res: ServerResponse) => {
    let body = '';
    for await (const chunk of req) body += chunk;
    const answer = await table.answer({
      method: req.method!,
      path: req.url!,
      contentType: req.headers['content-type'],
      body,
    });
    if (answer === 'drop') {
      req.socket.destroy();
      return;
    }
    res.writeHead(answer.status ?? 200, { 'Content-Type': typeOf(answer) });
    res.end(bodyOf(answer));
  };

  const server = createServer((req, res) => void handle(req, res));
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));

  return {
    ...table,
    port: (server.address() as AddressInfo).port,
    close: () =>
      new Promise<void>((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}

export const AGENT_PORT = 48123;

export function installAgent(routes: Record<string, Route> = {}) {
  const table = routeTable(routes);
  vi.stubGlobal('fetch', async (input: string, init: RequestInit = {}) => {
    const url = new URL(input);
    if (url.origin !== `http://127.0.0.1:${AGENT_PORT}`) throw new TypeError('Failed to fetch');
    const headers = new Headers(init.headers);
    const answer = await table.answer({
      method: init.method ?? 'GET',
      path: url.pathname,
      contentType: headers.get('content-type') ?? undefined,
      body: typeof init.body === 'string' ? init.body : '',
    });
    if (answer === 'drop') throw new TypeError('Failed to fetch');
    return new Response(bodyOf(answer), { status: answer.status ?? 200, headers: { 'Content-Type': typeOf(answer) } });
  });
  return { ...table, port: AGENT_PORT };
}
