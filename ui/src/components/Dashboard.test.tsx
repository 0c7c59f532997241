import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installAgent } from '../test/agent';
import { useFakeClock } from '../test/clock';
import { deferred, installShell } from '../test/shell';
import Dashboard from './Dashboard';

const STARTING = 'Iniciando Orvel Agent…';
const SLOW = 'Iniciando Orvel Agent… está tardando más de lo normal, la primera vez puede tomar hasta un minuto.';
const FAILED = 'El agente no pudo iniciar.';

const elapse = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
const screenText = () => document.body.textContent;
const dashboardShown = () => screen.queryByRole('heading', { level: 1, name: 'Orvel Agent' }) !== null;

describe('Dashboard start-up', () => {
  let port = 0;
  let shell: ReturnType<typeof installShell>;
  let restart = deferred<null>();

  beforeEach(() => {
    useFakeClock();
    const agent = installAgent();
    port = 0;
    restart = deferred<null>();
    shell = installShell({ get_port: () => port && agent.port, restart_agent: () => restart.promise });
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it('first renders the same starting screen as the document', () => {
    render(<Dashboard />);
    const main = screen.getByRole('main');
    expect(main.outerHTML).toBe(`<main class="p-4 text-muted-foreground">${STARTING}</main>`);
  });

  it('goes straight to the dashboard when the port comes within 5 s', async () => {
    render(<Dashboard />);
    await elapse(1_000);
    expect(screenText()).toBe(STARTING);
    port = 1;
    await elapse(200);
    expect(dashboardShown()).toBe(true);
    await elapse(10_000);
    expect(screenText()).not.toContain('tardando');
  });

  it('adds the slow notice at 5 s, then shows the dashboard when the port comes', async () => {
    render(<Dashboard />);
    await elapse(4_999);
    expect(screenText()).toBe(STARTING);
    await elapse(1);
    expect(screen.getByRole('main')).toHaveProperty('className', 'p-4 text-muted-foreground');
    expect(screenText()).toBe(SLOW);
    await elapse(7_000);
    port = 1;
    await elapse(200);
    expect(dashboardShown()).toBe(true);
  });

  it.each([
    ['the time limit', async () => elapse(60_000)],
    [
      '"agent-crashed"',
      async () => {
        await elapse(3_000);
        act(() => shell.fire('agent-crashed'));
      },
    ],
  ])('shows the failure screen after %s and stops polling', async (_, fail) => {
    render(<Dashboard />);
    await fail();
    expect(screen.getByText(FAILED).className).toBe('text-red-700');
    expect(screen.getByRole('button', { name: 'Reintentar' })).toBeTruthy();
    const polls = shell.count('get_port');
    port = 1;
    await elapse(5_000);
    expect(shell.count('get_port')).toBe(polls);
    expect(screen.getByText(FAILED)).toBeTruthy();
  });

  it('"Reintentar" restarts the agent and starts a fresh wait once it has answered', async () => {
    render(<Dashboard />);
    await elapse(3_000);
    act(() => shell.fire('agent-crashed'));
    const [firstSubscription] = shell.subscriptions.keys();

    fireEvent.click(screen.getByRole('button', { name: 'Reintentar' }));
    expect(screenText()).toBe(STARTING);
    expect(shell.count('restart_agent')).toBe(1);
    const polls = shell.count('get_port');
    await elapse(2_000);
    expect(shell.count('get_port')).toBe(polls); // no wait before restart_agent answers

    await act(async () => restart.resolve(null));
    expect(shell.subscriptions.has(firstSubscription)).toBe(false);
    expect(shell.subscriptions.size).toBe(1);
    expect(shell.count('get_port')).toBe(polls + 1);

    await elapse(4_999); // the slow notice counts from the new wait, not the click
    expect(screenText()).toBe(STARTING);
    await elapse(1);
    expect(screenText()).toBe(SLOW);
    port = 1;
    await elapse(200);
    expect(dashboardShown()).toBe(true);
  });

  it('ignores "agent-crashed" once the dashboard is shown', async () => {
    port = 1;
    render(<Dashboard />);
    await elapse(0);
    expect(dashboardShown()).toBe(true);
    act(() => shell.fire('agent-crashed'));
    await elapse(60_000);
    expect(dashboardShown()).toBe(true);
    expect(screen.queryByText(FAILED)).toBeNull();
  });
});
