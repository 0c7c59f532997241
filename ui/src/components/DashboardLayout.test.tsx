import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installAgent } from '../test/agent';
import { useFakeClock } from '../test/clock';
import { installShell } from '../test/shell';
import { DashboardLayout } from './DashboardLayout';

const elapse = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
const click = async (name: string) => {
  fireEvent.click(screen.getByRole('button', { name }));
  await elapse(0);
};

describe('DashboardLayout', () => {
  let agent: ReturnType<typeof installAgent>;
  let shell: ReturnType<typeof installShell>;
  let status: object;
  let clipboard: string[];

  beforeEach(() => {
    useFakeClock();
    status = { phase: 'CONNECTED', printerCount: 1, recentJobs: [{ at: null, role: 'caja', result: 'OK' }] };
    agent = installAgent({
      'GET /api/status': () => ({ json: status }),
      'GET /api/printers': () => ({ json: [] }),
      'GET /api/paths': () => ({ json: { logsDir: '/home/pos/.orvel/logs' } }),
      'GET /api/diagnostics': () => ({ status: 500, text: 'orvel-agent 1.2\nspooler: down\n' }),
    });
    shell = installShell({ get_port: () => agent.port, restart_agent: () => null, open_folder: () => null });
    clipboard = [];
    Object.defineProperty(navigator, 'clipboard', {
      configurable: true,
      value: { writeText: async (text: string) => void clipboard.push(text) },
    });
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it('lays out header, the two cards, the job log and the footer in order', () => {
    render(<DashboardLayout />);
    const main = screen.getByRole('main');
    expect(main.className).toBe('h-full p-4 flex flex-col gap-4 max-w-4xl mx-auto min-h-0 overflow-y-auto');
    expect([...main.children].map((c) => c.tagName)).toEqual(['HEADER', 'DIV', 'SECTION', 'DIV']);
    const grid = main.children[1];
    expect(grid.className).toBe('grid grid-cols-1 sm:grid-cols-2 gap-4 shrink-0');
    expect([...grid.querySelectorAll('h2')].map((h) => h.textContent)).toEqual(['Conexión', 'Impresoras conectadas']);
    expect(screen.getByRole('banner').className).toBe(
      'rounded-3xl border border-border shadow-md bg-background p-4 flex items-center justify-between gap-3 flex-wrap shrink-0',
    );
    expect(screen.getByText('Agente local de impresión y puente de hardware para estación POS')).toBeTruthy();
    expect([...main.children[3].children].map((b) => b.textContent)).toEqual([
      'Abrir carpeta de logs',
      'Copiar diagnóstico',
    ]);
  });

  it('shows the loading state until the first status, fetched at once and every 1.5 s', async () => {
    render(<DashboardLayout />);
    expect(screen.getByText('Cargando…')).toBeTruthy();
    expect(screen.getByText('Sin trabajos recientes')).toBeTruthy();
    await elapse(0);
    expect(agent.count('GET /api/status')).toBe(1);
    expect(screen.getByText('CONNECTED')).toBeTruthy();
    expect(screen.getByText('caja')).toBeTruthy();
    await elapse(1_500);
    expect(agent.count('GET /api/status')).toBe(2);
    await elapse(3_000);
    expect(agent.count('GET /api/status')).toBe(4);
  });

  it('against an agent that does not answer, at most two status requests and one printer load wait; the operator still gets through', async () => {
    const never = () => new Promise<never>(() => undefined);
    agent.routes['GET /api/status'] = never;
    agent.routes['GET /api/printers'] = never;
    render(<DashboardLayout />);
    await elapse(60_000);
    expect(agent.count('GET /api/status')).toBe(2);
    expect(agent.count('GET /api/printers')).toBe(1);

    await click('Actualizar');
    await click('Copiar diagnóstico');
    expect(agent.count('GET /api/printers')).toBe(2);
    expect(clipboard).toEqual(['orvel-agent 1.2\nspooler: down\n']);
  });

  it('a slow status answer frees its place: the refresh starts again at the next tick', async () => {
    const late: Array<() => void> = [];
    agent.routes['GET /api/status'] = () => new Promise((answer) => late.push(() => answer({ json: status })));
    render(<DashboardLayout />);
    await elapse(6_000);
    expect(agent.count('GET /api/status')).toBe(2);
    late.shift()!();
    await elapse(0);
    expect(screen.getByText('CONNECTED')).toBeTruthy();
    await elapse(1_500);
    expect(agent.count('GET /api/status')).toBe(3);
    await elapse(1_500);
    expect(agent.count('GET /api/status')).toBe(3);
  });

  it('a slow status answered after a later one does not replace it', async () => {
    const late: Array<() => void> = [];
    render(<DashboardLayout />);
    await elapse(0);
    agent.routes['GET /api/status'] = () =>
      new Promise((answer) => late.push(() => answer({ json: { ...status, phase: 'DISCONNECTED' } })));
    await elapse(1_500);
    agent.routes['GET /api/status'] = () => ({ json: { ...status, phase: 'PAIRED' } });
    await elapse(1_500);
    expect(screen.getByText('PAIRED')).toBeTruthy();
    late.shift()!();
    await elapse(0);
    expect(screen.getByText('PAIRED')).toBeTruthy();
    expect(screen.queryByText('DISCONNECTED')).toBeNull();
  });

  it('no status tick starts while an operator request is unanswered, for a few seconds at most', async () => {
    const late: Array<() => void> = [];
    agent.routes['GET /api/paths'] = () =>
      new Promise((answer) => late.push(() => answer({ json: { logsDir: '/home/pos/.orvel/logs' } })));
    render(<DashboardLayout />);
    await elapse(0);
    expect(agent.count('GET /api/status')).toBe(1);
    await click('Abrir carpeta de logs');
    await elapse(1_500);
    expect(agent.count('GET /api/status')).toBe(1);
    late.shift()!();
    await elapse(1_500);
    expect(agent.count('GET /api/status')).toBe(2);

    // Never answered: the refresh goes on once the hold is over.
    await click('Abrir carpeta de logs');
    await elapse(1_500);
    expect(agent.count('GET /api/status')).toBe(2);
    await elapse(3_000);
    expect(agent.count('GET /api/status')).toBe(3);
  });

  it('keeps the last status while refreshes fail', async () => {
    render(<DashboardLayout />);
    await elapse(0);
    agent.routes['GET /api/status'] = () => 'drop';
    await elapse(6_000);
    expect(screen.getByText('CONNECTED')).toBeTruthy();
    expect(screen.getByText('caja')).toBeTruthy();
  });

  it('"Reiniciar servicios" calls restart_agent once per click and the refresh goes on', async () => {
    render(<DashboardLayout />);
    await elapse(0);
    await click('Reiniciar servicios');
    await click('Reiniciar servicios');
    expect(shell.count('restart_agent')).toBe(2);
    const before = agent.count('GET /api/status');
    await elapse(1_500);
    expect(agent.count('GET /api/status')).toBe(before + 1);
    expect(shell.count('get_port')).toBeLessThanOrEqual(3);
    expect(screen.getByRole('heading', { level: 1, name: 'Orvel Agent' })).toBeTruthy();
  });

  it('"Abrir carpeta de logs" opens exactly the folder the agent reports', async () => {
    render(<DashboardLayout />);
    await click('Abrir carpeta de logs');
    expect(shell.calls.filter((c) => c.cmd === 'open_folder').map((c) => c.args)).toEqual([
      { path: '/home/pos/.orvel/logs' },
    ]);
  });

  it('"Copiar diagnóstico" copies exactly the diagnostics text', async () => {
    render(<DashboardLayout />);
    await click('Copiar diagnóstico');
    expect(clipboard).toEqual(['orvel-agent 1.2\nspooler: down\n']);
  });

  it('the footer actions end silently on failure', async () => {
    agent.routes['GET /api/paths'] = () => ({ status: 500, json: { error: 'no logs' } });
    agent.routes['GET /api/diagnostics'] = () => 'drop';
    render(<DashboardLayout />);
    await elapse(0);
    const before = document.body.innerHTML;
    await click('Abrir carpeta de logs');
    await click('Copiar diagnóstico');
    expect(shell.count('open_folder')).toBe(0);
    expect(clipboard).toEqual([]);
    expect(document.body.innerHTML).toBe(before);
  });
});
