import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installAgent } from '../test/agent';
import { useFakeClock } from '../test/clock';
import { deferred, installShell } from '../test/shell';
import { PairingForm } from './PairingForm';

const TIMEOUT_TEXT = 'No se pudo conectar. Verifica que el servidor esté encendido e inténtalo de nuevo.';
const CODE = 'Código de 10 caracteres';

const elapse = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
const openMethod = (title: string) => fireEvent.click(screen.getByText(title));
const type = (placeholder: string, value: string) =>
  fireEvent.change(screen.getByPlaceholderText(placeholder), { target: { value } });
const button = (name: string) => screen.queryByRole('button', { name }) as HTMLButtonElement | null;
const bar = () => screen.queryByRole('progressbar');
const label = () => bar()!.lastElementChild!.textContent;
const pairBodies = (agent: ReturnType<typeof installAgent>) =>
  agent.requests.filter((r) => r.path === '/api/pair').map((r) => r.body);

describe('PairingForm', () => {
  let agent: ReturnType<typeof installAgent>;
  let phase: string;

  beforeEach(() => {
    useFakeClock();
    phase = 'CONNECTING';
    agent = installAgent({
      'POST /api/pair': () => ({ json: { ok: true } }),
      'GET /api/status': () => ({ json: { phase } }),
    });
    installShell({ get_port: () => agent.port });
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  describe('method cards', () => {
    it('opens at most one card; a click on the open one closes it', () => {
      render(<PairingForm onPaired={() => undefined} />);
      expect(screen.queryByRole('textbox')).toBeNull();
      openMethod('Código de emparejamiento');
      expect(screen.getByRole('textbox').getAttribute('placeholder')).toBe(CODE);
      openMethod('API key');
      expect(screen.getAllByRole('textbox').map((t) => t.getAttribute('placeholder'))).toEqual(['API key']);
      const chevron = () => screen.getByText('API key').closest('button')!.lastElementChild!;
      expect(chevron().getAttribute('class')).toContain('rotate-180');
      openMethod('API key');
      expect(screen.queryByRole('textbox')).toBeNull();
      expect(chevron().getAttribute('class')).not.toContain('rotate-180');
    });

    it.each([
      ['with onCancel', true, ['Cancelar', 'Emparejar']],
      ['without onCancel', false, ['Emparejar']],
    ])('%s the open card shows %j', (_, withCancel, buttons) => {
      const onCancel = vi.fn();
      render(<PairingForm onPaired={() => undefined} onCancel={withCancel ? onCancel : undefined} />);
      openMethod('Código de emparejamiento');
      const row = button('Emparejar')!.parentElement!;
      expect([...row.children].map((b) => b.textContent)).toEqual(buttons);
      if (withCancel) {
        fireEvent.click(button('Cancelar')!);
        expect(onCancel).toHaveBeenCalledOnce();
      }
    });

    it('limits the trimmed code to 10 characters shown in capitals; the key has no limit', () => {
      render(<PairingForm onPaired={() => undefined} />);
      openMethod('Código de emparejamiento');
      const code = screen.getByPlaceholderText(CODE) as HTMLInputElement;
      expect(code.className).toBe('border border-border rounded-xl px-3 py-1.5 w-full uppercase');
      type(CODE, '  ab12cd34ef  ');
      expect(code.value).toBe('  ab12cd34ef  ');
      type(CODE, 'ab12cd34efg');
      expect(code.value).toBe('ab12cd34ef');
      // Full: a key typed at the start is refused, not the last character pushed out.
      type(CODE, 'zab12cd34ef');
      expect(code.value).toBe('ab12cd34ef');
      // What is sent counts: "ß" goes as "SS".
      type(CODE, 'abcdefghiß');
      expect(code.value).toBe('abcdefghi');
      openMethod('API key');
      const long = ' ' + 'k'.repeat(80) + ' ';
      type('API key', long);
      expect((screen.getByPlaceholderText('API key') as HTMLInputElement).value).toBe(long);
    });

    it('shows the local hint only while the target is "local"', () => {
      render(<PairingForm onPaired={() => undefined} />);
      const hint = /Busca automáticamente el Orvel Hub/;
      expect(screen.queryByText(hint)).toBeNull();
      fireEvent.change(screen.getByRole('combobox', { name: 'Servidor' }), { target: { value: 'local' } });
      expect(screen.getByText(hint).className).toBe('text-sm text-muted-foreground');
    });
  });

  describe('submission', () => {
    it.each([
      [
        'code',
        'Código de emparejamiento',
        CODE,
        '  ab12cd34ef ',
        'Emparejar',
        '{"code":"AB12CD34EF","target":"cloud"}',
      ],
      ['key', 'API key', 'API key', '  Key-With-Case\t', 'Guardar', '{"apiKey":"Key-With-Case","target":"cloud"}'],
      [
        'code of five "ß"',
        'Código de emparejamiento',
        CODE,
        'ßßßßß',
        'Emparejar',
        '{"code":"SSSSSSSSSS","target":"cloud"}',
      ],
    ])('by %s sends the text trimmed (code in capitals)', async (_, title, placeholder, text, submit, body) => {
      render(<PairingForm onPaired={() => undefined} />);
      openMethod(title);
      type(placeholder, text);
      fireEvent.click(button(submit)!);
      await elapse(0);
      expect(pairBodies(agent)).toEqual([body]);
      expect((screen.getByPlaceholderText(placeholder) as HTMLInputElement).value).toBe(text);
    });

    it('sends an empty code as it is: the agent decides', async () => {
      agent.routes['POST /api/pair'] = () => ({ status: 400, json: { error: 'Código requerido' } });
      render(<PairingForm onPaired={() => undefined} />);
      openMethod('Código de emparejamiento');
      fireEvent.click(button('Emparejar')!);
      await elapse(0);
      expect(pairBodies(agent)).toEqual(['{"code":"","target":"cloud"}']);
      expect(screen.getByText('Código requerido').className).toBe('text-red-700 text-sm wrap-anywhere line-clamp-4');
    });

    it('brings a refusal into view and announces it, its whole text in the title', async () => {
      const scrolled = vi.fn();
      HTMLElement.prototype.scrollIntoView = scrolled;
      agent.routes['POST /api/pair'] = () => ({ status: 400, json: { error: 'Código vencido' } });
      try {
        render(<PairingForm onPaired={() => undefined} />);
        openMethod('Código de emparejamiento');
        fireEvent.click(button('Emparejar')!);
        await elapse(0);
        const refusal = screen.getByRole('alert');
        expect(refusal.textContent).toBe('Código vencido');
        expect(refusal.getAttribute('title')).toBe('Código vencido');
        expect(scrolled.mock.contexts).toEqual([refusal]);
        expect(scrolled).toHaveBeenCalledWith({ block: 'nearest' });
      } finally {
        delete (HTMLElement.prototype as Partial<HTMLElement>).scrollIntoView;
      }
    });

    it('with "local" reads "Buscando…" until the pairing answer, then "Conectando…"; target changes do not count', async () => {
      const pairAnswer = deferred<void>();
      agent.routes['POST /api/pair'] = async () => {
        await pairAnswer.promise;
        return { json: {} };
      };
      render(<PairingForm onPaired={() => undefined} />);
      const server = screen.getByRole('combobox', { name: 'Servidor' });
      fireEvent.change(server, { target: { value: 'local' } });
      openMethod('API key');
      type('API key', 'k');
      fireEvent.click(button('Guardar')!);
      await elapse(0);
      expect(label()).toBe('Buscando el servidor en la red…');

      fireEvent.change(server, { target: { value: 'cloud' } });
      await elapse(1_000);
      expect(label()).toBe('Buscando el servidor en la red…');
      pairAnswer.resolve();
      await elapse(0);
      expect(label()).toBe('Conectando…');
      expect(pairBodies(agent)).toEqual(['{"apiKey":"k","target":"local"}']);
    });

    it('runs the bar 8, 11, 14 … up to 90 and holds it there', async () => {
      render(<PairingForm onPaired={() => undefined} />);
      openMethod('API key');
      fireEvent.click(button('Guardar')!);
      await elapse(0);
      const now = () => Number(bar()!.getAttribute('aria-valuenow'));
      const fill = () => bar()!.firstElementChild as HTMLElement;
      expect(label()).toBe('Conectando…');
      expect(now()).toBe(8);
      expect(fill().style.width).toBe('8%');
      expect(fill().className).toBe('h-full transition-all duration-300 bg-amber-200');
      await elapse(250);
      expect(now()).toBe(11);
      await elapse(250);
      expect(now()).toBe(14);
      await elapse(6_250);
      expect(now()).toBe(89);
      await elapse(250);
      expect(now()).toBe(90);
      await elapse(5_000);
      expect(now()).toBe(90);
    });

    it('on success shows the full green bar, then calls onPaired once after 1.4 s', async () => {
      const onPaired = vi.fn();
      render(<PairingForm onPaired={onPaired} />);
      openMethod('API key');
      fireEvent.click(button('Guardar')!);
      await elapse(1_000);
      expect(button('Guardar')!.disabled).toBe(true);
      phase = 'CONNECTED';
      await elapse(200); // the status request at 1,200 ms answers it

      expect(label()).toBe('Conectado');
      expect(bar()!.getAttribute('aria-valuenow')).toBe('100');
      expect((bar()!.firstElementChild as HTMLElement).style.width).toBe('100%');
      expect(bar()!.firstElementChild!.className).toContain('bg-emerald-300');
      expect(screen.getByText('Conectado correctamente').className).toBe('text-sm font-medium text-emerald-700');
      await elapse(1_399);
      expect(onPaired).not.toHaveBeenCalled();
      await elapse(1);
      expect(onPaired).toHaveBeenCalledOnce();
      expect(button('Guardar')!.disabled).toBe(false);
      expect(bar()).not.toBeNull();
    });

    it('gives up 20 s after the pairing answer, not after the click', async () => {
      const pairAnswer = deferred<void>();
      agent.routes['POST /api/pair'] = async () => {
        await pairAnswer.promise;
        return { json: {} };
      };
      render(<PairingForm onPaired={() => undefined} />);
      openMethod('API key');
      fireEvent.click(button('Guardar')!);
      await elapse(3_000);
      pairAnswer.resolve();
      await elapse(19_900);
      expect(screen.queryByText(TIMEOUT_TEXT)).toBeNull();
      await elapse(500);
      expect(screen.getByText(TIMEOUT_TEXT)).toBeTruthy();
      expect(bar()).toBeNull();
    });

    it.each([
      [
        'a refused pairing',
        { 'POST /api/pair': () => ({ status: 400, json: { error: 'Código vencido' } }) },
        'Código vencido',
      ],
      ['a failed status request', { 'GET /api/status': () => ({ status: 500, json: {} }) }, 'request failed (500)'],
      ['no answer', { 'POST /api/pair': () => 'drop' as const }, 'Failed to fetch'],
      ['a failure that is no error object', { 'POST /api/pair': () => Promise.reject('x') }, 'Error desconocido'],
    ])('after %s shows its message and is usable again', async (_, routes, message) => {
      Object.assign(agent.routes, routes);
      render(<PairingForm onPaired={() => undefined} />);
      openMethod('Código de emparejamiento');
      type(CODE, 'abc');
      fireEvent.click(button('Emparejar')!);
      await elapse(0);

      expect(screen.getByText(message)).toBeTruthy();
      expect(bar()).toBeNull();
      expect(button('Emparejar')!.disabled).toBe(false);
      expect((screen.getByPlaceholderText(CODE) as HTMLInputElement).value).toBe('abc');

      agent.routes['POST /api/pair'] = () => ({ json: {} });
      agent.routes['GET /api/status'] = () => ({ json: { phase: 'CONNECTED' } });
      fireEvent.click(button('Emparejar')!);
      expect(screen.queryByText(message)).toBeNull();
    });

    it('disables the submit button of the other card too while busy', async () => {
      render(<PairingForm onPaired={() => undefined} />);
      openMethod('API key');
      fireEvent.click(button('Guardar')!);
      await elapse(0);
      openMethod('Código de emparejamiento');
      expect(button('Emparejar')!.disabled).toBe(true);
    });

    it('still calls onPaired when the form has gone meanwhile', async () => {
      const onPaired = vi.fn();
      const { unmount } = render(<PairingForm onPaired={onPaired} />);
      openMethod('API key');
      fireEvent.click(button('Guardar')!);
      await elapse(0);
      unmount();
      phase = 'CONNECTED';
      await elapse(2_000);
      expect(onPaired).toHaveBeenCalledOnce();
    });
  });
});
