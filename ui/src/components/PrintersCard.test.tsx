import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installAgent } from '../test/agent';
import { useFakeClock } from '../test/clock';
import { deferred, installShell } from '../test/shell';
import { PrintersCard } from './PrintersCard';

const elapse = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
const list = () => screen.getByRole('combobox') as HTMLSelectElement;
const options = () => [...list().options].map((o) => o.value);
const click = async (name: string) => {
  fireEvent.click(screen.getByRole('button', { name }));
  await elapse(0);
};
const messageLine = () => screen.queryByText((_, el) => el?.tagName === 'P');

describe('PrintersCard', () => {
  let agent: ReturnType<typeof installAgent>;
  let printers: Array<{ name: string }>;

  beforeEach(() => {
    useFakeClock();
    printers = [];
    agent = installAgent({
      'GET /api/printers': () => ({ json: printers }),
      'POST /api/test-print': ({ body }) => ({ json: { message: `Enviada a ${JSON.parse(body).queue}` } }),
    });
    installShell({ get_port: () => agent.port });
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it('lists two printers of the same name as two options, and the list changes cleanly', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    printers = [{ name: 'Caja' }, { name: 'Caja' }, { name: 'Cocina' }];
    render(<PrintersCard />);
    await elapse(0);
    expect(options()).toEqual(['Caja', 'Caja', 'Cocina']);
    printers = [{ name: 'Caja' }, { name: 'Cocina' }];
    await click('Actualizar');
    expect(options()).toEqual(['Caja', 'Cocina']);
    expect(errors).not.toHaveBeenCalled();
  });

  it('loads at once and every 5 s; "Actualizar" loads without moving the timer', async () => {
    render(<PrintersCard />);
    await elapse(0);
    expect(agent.count('GET /api/printers')).toBe(1);
    await elapse(3_000);
    await click('Actualizar');
    expect(agent.count('GET /api/printers')).toBe(2);
    await elapse(2_000);
    expect(agent.count('GET /api/printers')).toBe(3);
    await elapse(5_000);
    expect(agent.count('GET /api/printers')).toBe(4);
  });

  it('selects the first printer of the first list and keeps the operator choice', async () => {
    render(<PrintersCard />);
    await elapse(0);
    expect(options()).toEqual([]);

    printers = [{ name: 'EPSON' }, { name: 'ZEBRA' }];
    await elapse(5_000);
    expect(options()).toEqual(['EPSON', 'ZEBRA']);
    expect(list().value).toBe('EPSON');

    fireEvent.change(list(), { target: { value: 'ZEBRA' } });
    printers = [{ name: 'BIXOLON' }, { name: 'EPSON' }, { name: 'ZEBRA' }];
    await elapse(5_000);
    await click('Actualizar');
    expect(options()).toEqual(['BIXOLON', 'EPSON', 'ZEBRA']);
    expect(list().value).toBe('ZEBRA');

    await click('Imprimir página de prueba');
    expect(agent.requests.at(-1)).toMatchObject({ path: '/api/test-print', body: '{"queue":"ZEBRA"}' });
    expect(messageLine()!.textContent).toBe('Enviada a ZEBRA');
    expect(messageLine()!.className).toBe('text-sm mt-2 wrap-anywhere line-clamp-3');
    expect(messageLine()!.getAttribute('title')).toBe('Enviada a ZEBRA');
  });

  it('keeps the list while loads fail and shows it when one succeeds', async () => {
    printers = [{ name: 'EPSON' }];
    render(<PrintersCard />);
    await elapse(0);
    agent.routes['GET /api/printers'] = () => ({ status: 500, json: { error: 'spooler caído' } });
    await elapse(10_000);
    expect(options()).toEqual(['EPSON']);
    expect(messageLine()).toBeNull();

    agent.routes['GET /api/printers'] = () => ({ json: [{ name: 'ZEBRA' }] });
    await elapse(5_000);
    expect(options()).toEqual(['ZEBRA']);
  });

  // Request n (from 0) answers with its own list, at once or once released.
  const numberedLists = (held: Map<number, ReturnType<typeof deferred<void>>>) => {
    const lists: Record<number, string[]> = { 1: ['Caja', 'Vieja'], 2: ['Caja', 'Nueva'], 3: ['Caja', 'Más nueva'] };
    agent.routes['GET /api/printers'] = async () => {
      const n = agent.count('GET /api/printers') - 1;
      await held.get(n)?.promise;
      return { json: (lists[n] ?? ['Caja']).map((name) => ({ name })) };
    };
  };

  it('a periodic load asked before "Actualizar" and answered after it leaves the newer list shown', async () => {
    const held = new Map([1, 2].map((n) => [n, deferred<void>()]));
    numberedLists(held);
    render(<PrintersCard />);
    await elapse(5_000);
    await click('Actualizar');
    held.get(2)!.resolve();
    await elapse(0);
    expect(options()).toEqual(['Caja', 'Nueva']);
    held.get(1)!.resolve();
    await elapse(0);
    expect(options()).toEqual(['Caja', 'Nueva']);
    await elapse(5_000);
    expect(agent.count('GET /api/printers')).toBe(4);
  });

  it('"Actualizar" answered after a later periodic load leaves the later list shown', async () => {
    const held = new Map([[2, deferred<void>()]]);
    numberedLists(held);
    render(<PrintersCard />);
    await elapse(5_000);
    expect(options()).toEqual(['Caja', 'Vieja']);
    await click('Actualizar');
    await elapse(5_000);
    expect(options()).toEqual(['Caja', 'Más nueva']);
    held.get(2)!.resolve();
    await elapse(0);
    expect(options()).toEqual(['Caja', 'Más nueva']);
  });

  it('without a selected printer says so and sends nothing', async () => {
    render(<PrintersCard />);
    await elapse(0);
    await click('Imprimir página de prueba');
    expect(messageLine()!.textContent).toBe('No hay ninguna cola seleccionada.');
    expect(agent.count('POST /api/test-print')).toBe(0);
  });

  it.each([
    ['the agent error text', { status: 409, json: { error: 'Cola en pausa' } }, 'Cola en pausa'],
    ['the fallback text', { status: 502, json: {} }, 'request failed (502)'],
    ['the network failure', 'drop' as const, 'Failed to fetch'],
    ['no line for an empty message', { json: { message: '' } }, null],
    ['no line without a message', { json: {} }, null],
  ])('a test print shows %s', async (_, answer, shown) => {
    printers = [{ name: 'EPSON' }];
    render(<PrintersCard />);
    await elapse(0);
    await click('Imprimir página de prueba');
    expect(messageLine()!.textContent).toBe('Enviada a EPSON');

    agent.routes['POST /api/test-print'] = () => answer;
    await click('Imprimir página de prueba');
    expect(messageLine()?.textContent ?? null).toBe(shown);
  });

  it('shows "Error desconocido" for a failure that is not an error object', async () => {
    printers = [{ name: 'EPSON' }];
    render(<PrintersCard />);
    await elapse(0);
    agent.routes['POST /api/test-print'] = () => {
      throw 'boom';
    };
    await click('Imprimir página de prueba');
    expect(messageLine()!.textContent).toBe('Error desconocido');
  });

  it('loads leave the message alone, and the last test print to finish decides it', async () => {
    printers = [{ name: 'EPSON' }];
    const slow = deferred<void>();
    render(<PrintersCard />);
    await elapse(0);
    agent.routes['POST /api/test-print'] = async () => {
      const n = agent.count('POST /api/test-print');
      if (n === 1) await slow.promise;
      return { json: { message: `respuesta ${n}` } };
    };
    await click('Imprimir página de prueba');
    await click('Imprimir página de prueba');
    expect(messageLine()!.textContent).toBe('respuesta 2');
    slow.resolve();
    await elapse(0);
    expect(messageLine()!.textContent).toBe('respuesta 1');
    await elapse(15_000);
    expect(messageLine()!.textContent).toBe('respuesta 1');
  });
});
