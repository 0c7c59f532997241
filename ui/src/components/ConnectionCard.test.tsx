import { fireEvent, render, screen, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import type { AgentStatus } from '../lib/agentClient';
import { ConnectionCard } from './ConnectionCard';

const REPAIR = 'Volver a poner API key o código';
const status = (fields: Partial<AgentStatus>): AgentStatus => ({
  phase: 'CONNECTED',
  lastSeen: null,
  printerCount: 2,
  ...fields,
});

const dialog = () => screen.queryByRole('heading', { level: 3, name: 'Emparejar este agente' });
const overlay = () => dialog()!.closest('.fixed')!;
const closeButton = () => screen.queryByRole('button', { name: 'Cerrar' });
const cancelButton = () => screen.queryByRole('button', { name: 'Cancelar' });
const openCodeMethod = () => fireEvent.click(screen.getByText('Código de emparejamiento'));
const value = (term: string) => screen.getByText(term).nextElementSibling!;

describe('ConnectionCard', () => {
  it('shows "Cargando…" and nothing else before the first status', () => {
    render(<ConnectionCard status={null} onPaired={() => undefined} />);
    expect(screen.getByText('Cargando…').className).toBe('text-muted-foreground');
    expect(screen.queryByRole('button')).toBeNull();
    expect(dialog()).toBeNull();
  });

  it.each([
    [{ phase: 'CONNECTED' }, 'CONNECTED', 'bg-emerald-100'],
    [{ phase: 'RETRYING', detail: 'Reintentando en 5 s' }, 'Reintentando en 5 s', 'bg-amber-100'],
    [{ phase: 'CONNECTING', detail: null }, 'CONNECTING', 'bg-amber-100'],
    [{ phase: 'connected', detail: '' }, '', 'bg-muted'],
  ])('%j shows the badge %j', (fields, text, colour) => {
    render(<ConnectionCard status={status(fields)} onPaired={() => undefined} />);
    const badge = value('Estado').firstElementChild!;
    expect(badge.textContent).toBe(text);
    expect(badge.className).toContain(colour);
    expect(value('Estado').className).toBe('min-w-0');
  });

  it('shows the last-seen text and the printer count as it comes', () => {
    render(<ConnectionCard status={status({ printerCount: 0 })} onPaired={() => undefined} />);
    expect(value('Última vez visto').textContent).toBe('nunca');
    expect(value('Impresoras').textContent).toBe('0');
    expect(screen.getByText('Estado').parentElement!.className).toBe('grid grid-cols-2 gap-y-2 text-sm items-center');
  });

  it('forces the dialog while "UNPAIRED", without a way to close it', () => {
    const { rerender } = render(<ConnectionCard status={status({ phase: 'UNPAIRED' })} onPaired={() => undefined} />);
    expect(dialog()).not.toBeNull();
    expect(screen.queryByRole('button', { name: REPAIR })).toBeNull();
    expect(closeButton()).toBeNull();
    openCodeMethod();
    expect(cancelButton()).toBeNull();
    fireEvent.click(overlay());
    expect(dialog()).not.toBeNull();

    rerender(<ConnectionCard status={status({ phase: 'CONNECTED' })} onPaired={() => undefined} />);
    expect(dialog()).toBeNull();
  });

  it('the re-pair button opens a dialog that closes by button, overlay or "Cancelar"', () => {
    render(<ConnectionCard status={status({})} onPaired={() => undefined} />);
    const open = () => fireEvent.click(screen.getByRole('button', { name: REPAIR }));
    expect(screen.getByRole('button', { name: REPAIR }).className).toContain('mt-3 w-fit');

    open();
    fireEvent.click(closeButton()!);
    expect(dialog()).toBeNull();

    open();
    fireEvent.click(overlay());
    expect(dialog()).toBeNull();

    open();
    openCodeMethod();
    fireEvent.click(cancelButton()!);
    expect(dialog()).toBeNull();
  });

  it('a requested dialog stays through "UNPAIRED" and is closable again after it', () => {
    const { rerender } = render(<ConnectionCard status={status({})} onPaired={() => undefined} />);
    fireEvent.click(screen.getByRole('button', { name: REPAIR }));
    openCodeMethod();
    fireEvent.change(screen.getByPlaceholderText('Código de 10 caracteres'), { target: { value: 'abc' } });

    rerender(<ConnectionCard status={status({ phase: 'UNPAIRED' })} onPaired={() => undefined} />);
    expect(closeButton()).toBeNull();
    expect(cancelButton()).toBeNull();

    rerender(<ConnectionCard status={status({ phase: 'RETRYING' })} onPaired={() => undefined} />);
    // the same form, its text kept
    expect(screen.getByPlaceholderText('Código de 10 caracteres')).toHaveProperty('value', 'abc');
    fireEvent.click(closeButton()!);
    expect(dialog()).toBeNull();
  });

  it('the form inside is a fresh one at each showing', () => {
    render(<ConnectionCard status={status({})} onPaired={() => undefined} />);
    fireEvent.click(screen.getByRole('button', { name: REPAIR }));
    openCodeMethod();
    fireEvent.change(screen.getByPlaceholderText('Código de 10 caracteres'), { target: { value: 'abc' } });
    fireEvent.click(closeButton()!);
    fireEvent.click(screen.getByRole('button', { name: REPAIR }));
    expect(screen.queryByPlaceholderText('Código de 10 caracteres')).toBeNull();
    expect(within(overlay() as HTMLElement).getByRole('combobox', { name: 'Servidor' })).toHaveProperty(
      'value',
      'cloud',
    );
  });

  it('puts the key-round icon before the button text', () => {
    render(<ConnectionCard status={status({})} onPaired={vi.fn()} />);
    const button = screen.getByRole('button', { name: REPAIR });
    expect(button.firstElementChild!.getAttribute('class')).toContain('lucide-key-round h-4 w-4');
  });
});
