import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installAgent } from '../test/agent';
import { useFakeClock } from '../test/clock';
import { deferred, installShell } from '../test/shell';
import { waitForConnected } from './waitForConnected';

const TIMEOUT_TEXT = 'No se pudo conectar. Verifica que el servidor esté encendido e inténtalo de nuevo.';

describe('waitForConnected', () => {
  let agent: ReturnType<typeof installAgent>;
  beforeEach(() => {
    useFakeClock();
    agent = installAgent();
    installShell({ get_port: () => agent.port });
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  const statusRequests = () => agent.count('GET /api/status');

  it('asks at once, then 400 ms after each answer, until CONNECTED', async () => {
    const phases = ['CONNECTING', 'RETRYING', 'CONNECTED'];
    agent.routes['GET /api/status'] = () => ({ json: { phase: phases[statusRequests() - 1] } });
    const done = waitForConnected();

    await vi.advanceTimersByTimeAsync(399);
    expect(statusRequests()).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(statusRequests()).toBe(2);
    await vi.advanceTimersByTimeAsync(400);
    await expect(done).resolves.toBeUndefined();
    expect(statusRequests()).toBe(3);
  });

  it('fails with the connection text once 20 s have passed', async () => {
    agent.routes['GET /api/status'] = () => ({ json: { phase: 'CONNECTING' } });
    const done = waitForConnected().catch((e) => e);
    await vi.advanceTimersByTimeAsync(20_000);
    expect(await done).toEqual(new Error(TIMEOUT_TEXT));
    expect(statusRequests()).toBe(50); // at 0, 400, ... 19,600 ms
  });

  it('still takes a CONNECTED answer that arrives after the deadline', async () => {
    const late = deferred<void>();
    agent.routes['GET /api/status'] = async () => {
      if (statusRequests() < 50) return { json: { phase: 'CONNECTING' } };
      await late.promise;
      return { json: { phase: 'CONNECTED' } };
    };
    const done = waitForConnected();
    await vi.advanceTimersByTimeAsync(25_000);
    expect(statusRequests()).toBe(50);
    late.resolve();
    await expect(done).resolves.toBeUndefined();
  });

  it('ends with the failure of a status request, without retrying', async () => {
    agent.routes['GET /api/status'] = () => ({ status: 503, json: { error: 'agente ocupado' } });
    await expect(waitForConnected()).rejects.toThrow('agente ocupado');
    expect(statusRequests()).toBe(1);
  });
});
