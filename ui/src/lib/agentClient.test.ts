import { createServer } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { startAgent } from '../test/agent';
import { deferred, installShell } from '../test/shell';

// A fresh module each time: the port cache lives as long as the page script.
const freshClient = async () => {
  vi.resetModules();
  return import('./agentClient');
};

describe('readJson', () => {
  const respond = (body: string, status: number) => new Response(body, { status });

  it.each([
    ['an error text', '{"error":"Código inválido"}', 'Código inválido'],
    ['an empty error text', '{"error":""}', ''],
    ['no error field', '{"detail":"x"}', 'request failed (400)'],
    ['a null error', '{"error":null}', 'request failed (400)'],
    ['a number', '42', 'request failed (400)'],
    ['a text', '"bad"', 'request failed (400)'],
    ['null', 'null', 'request failed (400)'],
    ['a list', '[{"error":"x"}]', 'request failed (400)'],
    ['an error that is an object', '{"error":{"code":5,"text":"sin papel"}}', '{"code":5,"text":"sin papel"}'],
    ['an error that is a number', '{"error":7}', '7'],
  ])('a failing status with %s fails with %j', async (_, body, message) => {
    const { readJson } = await freshClient();
    await expect(readJson(respond(body, 400))).rejects.toThrow(new Error(message));
  });

  it.each([
    ['a plain-text failure', 'Internal Server Error', 500],
    ['an empty failure', '', 503],
    ['an empty success', '', 200],
  ])('%s fails with the parse failure', async (_, body, status) => {
    const { readJson } = await freshClient();
    const failure = await readJson(respond(body, status)).then(
      () => undefined,
      (e: unknown) => e,
    );
    expect(failure).toBeInstanceOf(SyntaxError);
    expect((failure as Error).message).not.toMatch(/request failed/);
  });

  it('returns the parsed body of a success', async () => {
    const { readJson } = await freshClient();
    await expect(readJson(respond('{"phase":"CONNECTED"}', 201))).resolves.toEqual({ phase: 'CONNECTED' });
  });
});

describe('port cache', () => {
  let agent: Awaited<ReturnType<typeof startAgent>>;
  beforeAll(async () => {
    agent = await startAgent({ 'GET /api/status': () => ({ json: { phase: 'CONNECTED' } }) });
  });
  afterAll(() => agent.close());

  it('asks get_port once per call that starts while the cache is empty, then never again', async () => {
    const answers = [deferred<number>(), deferred<number>()];
    const shell = installShell({
      get_port: () => answers[shell.count('get_port') - 1].promise,
      restart_agent: () => null,
    });
    const client = await freshClient();

    const first = client.getStatus();
    const second = client.getStatus();
    await vi.waitFor(() => expect(shell.count('get_port')).toBe(2));
    answers[0].resolve(agent.port);
    answers[1].resolve(agent.port);
    await Promise.all([first, second]);

    await client.getStatus();
    await client.getLogsDir().catch(() => undefined);
    expect(shell.count('get_port')).toBe(2);
  });

  it('keeps the first port after restart_agent', async () => {
    let port = agent.port;
    const shell = installShell({ get_port: () => port, restart_agent: () => ((port = 1), null) });
    const client = await freshClient();

    await expect(client.agentBaseUrl()).resolves.toBe(`http://127.0.0.1:${agent.port}`);
    await client.getStatus();
    const { restartAgent } = await import('./shell');
    await restartAgent();
    await expect(client.getStatus()).resolves.toEqual({ phase: 'CONNECTED' });
    expect(shell.count('get_port')).toBe(1);
  });

  it('stays empty after a failed get_port, so the next request asks again', async () => {
    let fail = true;
    const shell = installShell({
      get_port: () => {
        if (fail) throw 'Command get_port not allowed by ACL';
        return agent.port;
      },
    });
    const client = await freshClient();
    const before = agent.requests.length;

    await expect(client.getStatus()).rejects.toBe('Command get_port not allowed by ACL');
    expect(agent.requests.length).toBe(before);

    fail = false;
    await expect(client.getStatus()).resolves.toEqual({ phase: 'CONNECTED' });
    expect(shell.count('get_port')).toBe(2);
  });
});

describe('endpoint routines', () => {
  let agent: Awaited<ReturnType<typeof startAgent>>;
  let client: Awaited<ReturnType<typeof freshClient>>;

  beforeAll(async () => {
    agent = await startAgent({
      'GET /api/status': () => ({ json: { phase: 'UNPAIRED', printerCount: 0 } }),
      'GET /api/printers': () => ({ json: [{ name: 'EPSON-TM20' }] }),
      'POST /api/pair': () => ({ json: { ok: true } }),
      'POST /api/test-print': () => ({ json: { message: 'Página enviada' } }),
      'GET /api/diagnostics': () => ({ status: 500, text: 'agent v1\nlast error: none\n' }),
      'GET /api/paths': () => ({ json: { logsDir: 'C:\\ProgramData\\Orvel\\logs' } }),
    });
  });
  afterAll(() => agent.close());
  beforeEach(async () => {
    installShell({ get_port: () => agent.port });
    client = await freshClient();
    agent.requests.length = 0;
  });

  it('GET routines send no body and read the answers', async () => {
    await expect(client.getStatus()).resolves.toEqual({ phase: 'UNPAIRED', printerCount: 0 });
    await expect(client.getPrinters()).resolves.toEqual([{ name: 'EPSON-TM20' }]);
    await expect(client.getLogsDir()).resolves.toBe('C:\\ProgramData\\Orvel\\logs');
    expect(agent.requests).toEqual([
      { method: 'GET', path: '/api/status', contentType: undefined, body: '' },
      { method: 'GET', path: '/api/printers', contentType: undefined, body: '' },
      { method: 'GET', path: '/api/paths', contentType: undefined, body: '' },
    ]);
  });

  it('POST routines send JSON with the fields in order', async () => {
    await client.pairWithCode('AB12CD34EF', 'cloud');
    await client.pairWithApiKey('key-1', 'local');
    await expect(client.testPrint('EPSON-TM20')).resolves.toEqual({ message: 'Página enviada' });
    expect(agent.requests).toEqual([
      {
        method: 'POST',
        path: '/api/pair',
        contentType: 'application/json',
        body: '{"code":"AB12CD34EF","target":"cloud"}',
      },
      {
        method: 'POST',
        path: '/api/pair',
        contentType: 'application/json',
        body: '{"apiKey":"key-1","target":"local"}',
      },
      { method: 'POST', path: '/api/test-print', contentType: 'application/json', body: '{"queue":"EPSON-TM20"}' },
    ]);
  });

  it('getDiagnostics returns the text whatever the status', async () => {
    await expect(client.getDiagnostics()).resolves.toBe('agent v1\nlast error: none\n');
  });

  it('a refusal carries the agent error text', async () => {
    agent.routes['POST /api/pair'] = () => ({ status: 400, json: { error: 'Código vencido' } });
    await expect(client.pairWithCode('X', 'cloud')).rejects.toThrow('Código vencido');
  });

  it('an agent that drops the connection gives the network failure', async () => {
    agent.routes['GET /api/printers'] = () => 'drop';
    await expect(client.getPrinters()).rejects.toBeInstanceOf(TypeError);
  });
});

describe('answer shapes', () => {
  let agent: Awaited<ReturnType<typeof startAgent>>;
  let client: Awaited<ReturnType<typeof freshClient>>;

  beforeAll(async () => {
    agent = await startAgent();
  });
  afterAll(() => agent.close());
  beforeEach(async () => {
    installShell({ get_port: () => agent.port });
    client = await freshClient();
  });

  const job = { at: '2025-03-09T21:04:05Z', role: 'caja', queue: 'EPSON', result: 'OK', error: null };
  const status = { phase: 'CONNECTED', detail: null, lastSeen: null, printerCount: 2, recentJobs: [job] };
  const call = {
    status: () => client.getStatus(),
    printers: () => client.getPrinters(),
    testPrint: () => client.testPrint('EPSON'),
    logsDir: () => client.getLogsDir(),
  };
  const routeOf = {
    status: 'GET /api/status',
    printers: 'GET /api/printers',
    testPrint: 'POST /api/test-print',
    logsDir: 'GET /api/paths',
  };

  it.each([
    ['status', null, ''],
    ['status', [], ' en «phase»'],
    ['status', { ...status, phase: 7 }, ' en «phase»'],
    ['status', { detail: 'x' }, ' en «phase»'],
    ['status', { ...status, detail: {} }, ' en «detail»'],
    ['status', { ...status, lastSeen: 1 }, ' en «lastSeen»'],
    ['status', { ...status, printerCount: { n: 2 } }, ' en «printerCount»'],
    ['status', { ...status, printerCount: '2' }, ' en «printerCount»'],
    ['status', { ...status, recentJobs: {} }, ' en «recentJobs»'],
    ['status', { ...status, recentJobs: [job, null] }, ' en «recentJobs.1»'],
    ['status', { ...status, recentJobs: [{ ...job, role: ['caja'] }] }, ' en «recentJobs.0.role»'],
    ['status', { ...status, recentJobs: [{ ...job, result: true }] }, ' en «recentJobs.0.result»'],
    ['printers', null, ''],
    ['printers', { name: 'EPSON' }, ''],
    ['printers', [{ name: 'EPSON' }, 'BIXOLON'], ' en «1»'],
    ['printers', [{ name: null }], ' en «0.name»'],
    ['testPrint', null, ''],
    ['testPrint', { message: 3 }, ' en «message»'],
    ['logsDir', {}, ' en «logsDir»'],
    ['logsDir', 'C:\\logs', ''],
  ] as const)('%s answered 200 with %j fails with a clear message', async (routine, body, where) => {
    agent.routes[routeOf[routine]] = () => ({ json: body });
    await expect(call[routine]()).rejects.toThrow(new Error('Respuesta inesperada del agente' + where));
  });

  it.each([
    ['status', { phase: 'RARO', extra: { any: 1 } }, { phase: 'RARO' }],
    ['status', { ...status, recentJobs: [{ ...job, extra: 1 }] }, status],
    [
      'status',
      { phase: 'UNPAIRED', detail: null, recentJobs: null, printerCount: null },
      { phase: 'UNPAIRED', detail: null, recentJobs: null, printerCount: null },
    ],
    ['printers', [], []],
    ['printers', [{ name: 'EPSON', driver: 'x' }], [{ name: 'EPSON' }]],
    ['testPrint', {}, {}],
    ['testPrint', { message: null }, { message: null }],
  ] as const)('%s answered %j reads as the page expects', async (routine, body, read) => {
    agent.routes[routeOf[routine]] = () => ({ json: body });
    await expect(call[routine]()).resolves.toEqual(read);
  });

  it('a status with the same jobs as the last one hands on the same checked list; a changed job is checked', async () => {
    const jobs = Array.from({ length: 3 }, (_, i) => ({ ...job, queue: `EPSON_${i}`, extra: i }));
    agent.routes[routeOf.status] = () => ({ json: { ...status, recentJobs: jobs } });
    const first = await client.getStatus();
    expect(first.recentJobs).toEqual(
      jobs.map(({ at, role, queue, result, error }) => ({ at, role, queue, result, error })),
    );

    agent.routes[routeOf.status] = () => ({ json: { ...status, detail: 'otra', recentJobs: jobs } });
    const second = await client.getStatus();
    expect(second).toEqual({ ...status, detail: 'otra', recentJobs: first.recentJobs });
    expect(second.recentJobs).toBe(first.recentJobs);

    // The rest of the status is still checked when the jobs are the same.
    agent.routes[routeOf.status] = () => ({ json: { ...status, phase: 7, recentJobs: jobs } });
    await expect(client.getStatus()).rejects.toThrow('Respuesta inesperada del agente en «phase»');

    for (const [changed, where] of [
      [[jobs[0], { ...jobs[1], role: 5 }, jobs[2]], ' en «recentJobs.1.role»'],
      [[jobs[0], null, jobs[2]], ' en «recentJobs.1»'],
    ] as const) {
      agent.routes[routeOf.status] = () => ({ json: { ...status, recentJobs: changed } });
      await expect(client.getStatus()).rejects.toThrow('Respuesta inesperada del agente' + where);
    }
    agent.routes[routeOf.status] = () => ({
      json: { ...status, recentJobs: [jobs[0], { ...jobs[1], result: 'ERROR' }] },
    });
    const third = await client.getStatus();
    expect(third.recentJobs).not.toBe(first.recentJobs);
    expect(third.recentJobs!.map((j) => j.result)).toEqual(['OK', 'ERROR']);
  });

  it('the same status text again is not read again; the status is a new object with the same jobs', async () => {
    agent.routes[routeOf.status] = () => ({ json: status });
    const first = await client.getStatus();
    const second = await client.getStatus();
    expect(second).toEqual(first);
    expect(second).not.toBe(first);
    expect(second.recentJobs).toBe(first.recentJobs);
    // An error answer with a body seen before is still a failure.
    agent.routes[routeOf.status] = () => ({ status: 500, json: status });
    await expect(client.getStatus()).rejects.toThrow('request failed (500)');
  });

  // The byte comparison goes four bytes at a time, then byte by byte: the one
  // byte that differs falls in either part, as the body's length decides.
  it.each([0, 1, 2, 3])(
    'a status that differs from the last in one byte is read anew (%i blanks ahead)',
    async (pad) => {
      const text = (count: number) =>
        ' '.repeat(pad) +
        JSON.stringify({ phase: 'CONNECTED', detail: null, lastSeen: null, recentJobs: [], printerCount: count });
      agent.routes[routeOf.status] = () => ({ text: text(1) });
      expect((await client.getStatus()).printerCount).toBe(1);
      agent.routes[routeOf.status] = () => ({ text: text(2) });
      expect((await client.getStatus()).printerCount).toBe(2);
    },
  );

  it('after a status that held the page for a while, it counts as digesting for twice that time', async () => {
    expect(client.statusStillDigesting()).toBe(false);
    const jobs = Array.from({ length: 20_000 }, (_, i) => ({ ...job, queue: `EPSON_${i}` }));
    agent.routes[routeOf.status] = () => ({ json: { ...status, recentJobs: jobs } });
    const started = performance.now();
    await client.getStatus();
    const took = performance.now() - started;
    expect(client.statusStillDigesting()).toBe(true);
    expect(client.statusStillDigesting(performance.now() + 2 * took + 1)).toBe(false);
  });

  // The body's second half comes 300 ms after its first: a large body's
  // arrival counts as reading, a small one's does not.
  it.each([
    ['a large status', true, 2_000_000],
    ['a small status', false, 1_000],
  ])('%s that takes a while to arrive counts as digesting: %s', async (_, digesting, padding) => {
    const body = Buffer.from(JSON.stringify({ ...status, detail: ' '.repeat(padding) }));
    const slow = createServer((req, res) => {
      res.writeHead(200, { 'Content-Type': 'application/json', 'Content-Length': body.length });
      res.write(body.subarray(0, body.length >> 1));
      setTimeout(() => res.end(body.subarray(body.length >> 1)), 300);
    });
    await new Promise<void>((ready) => slow.listen(0, '127.0.0.1', ready));
    try {
      installShell({ get_port: () => (slow.address() as AddressInfo).port });
      client = await freshClient();
      await client.getStatus();
      expect(client.statusStillDigesting(performance.now() + 400)).toBe(digesting);
    } finally {
      slow.closeAllConnections();
      slow.close();
    }
  });
});
