import { fireEvent, render, screen } from '@testing-library/react';
import { Printer } from 'lucide-react';
import { describe, expect, it, vi } from 'vitest';
import { Badge } from './Badge';
import { Button } from './Button';
import { Card } from './Card';
import { IconBubble } from './IconBubble';
import { Modal } from './Modal';

const BUTTON =
  'inline-flex items-center justify-center gap-2 rounded-full px-4 py-1.5 text-sm font-medium cursor-pointer disabled:cursor-not-allowed disabled:opacity-50 transition-colors';
const BUBBLE = 'inline-flex items-center justify-center shrink-0 rounded-full bg-primary/10 text-primary';
const BADGE =
  'inline-flex items-center max-w-full px-2.5 py-0.5 rounded-2xl text-xs font-medium leading-snug break-words wrap-anywhere';

describe('Card', () => {
  it('puts the caller classes after its own and draws icon and title first', () => {
    const { container } = render(
      <Card icon={Printer} title="Impresoras conectadas" className="flex-1 min-h-0">
        <p>contenido</p>
      </Card>,
    );
    const section = container.firstElementChild!;
    expect(section.className).toBe(
      'rounded-3xl border border-border shadow-md bg-background p-4 flex flex-col min-w-0 flex-1 min-h-0',
    );
    const [head, body] = section.children;
    expect(head.className).toBe('flex items-center gap-3 mb-3 shrink-0');
    expect(head.querySelector('h2')!.outerHTML).toBe('<h2 class="font-semibold text-lg">Impresoras conectadas</h2>');
    expect(body.outerHTML).toBe('<p>contenido</p>');
  });
});

describe('IconBubble', () => {
  it.each([
    ['md', `${BUBBLE} h-9 w-9`, 'h-5 w-5'],
    ['lg', `${BUBBLE} h-12 w-12`, 'h-6 w-6'],
    ['xl', `${BUBBLE} h-9 w-9`, 'h-5 w-5'],
  ])('size %s', (size, bubble, icon) => {
    const { container } = render(<IconBubble icon={Printer} size={size as 'md'} />);
    const span = container.firstElementChild!;
    expect(span.className).toBe(bubble);
    const svg = span.firstElementChild!;
    expect(svg.getAttribute('class')).toBe(`lucide lucide-printer ${icon}`);
    expect(svg.getAttribute('aria-hidden')).toBe('true');
    expect(svg.getAttribute('stroke')).toBe('currentColor');
    expect(svg.getAttribute('stroke-width')).toBe('2');
  });
});

describe('Button', () => {
  it.each([
    [undefined, `${BUTTON} border border-border hover:bg-muted w-fit`],
    ['primary', `${BUTTON} bg-primary text-primary-foreground hover:opacity-90 w-fit`],
  ])('variant %s', (variant, classes) => {
    render(
      <Button variant={variant as 'primary'} className="w-fit" title="t">
        x
      </Button>,
    );
    const button = screen.getByRole('button');
    expect(button.className).toBe(classes);
    expect(button.getAttribute('title')).toBe('t');
  });

  it('does not react while disabled', () => {
    const onClick = vi.fn();
    render(
      <Button disabled onClick={onClick}>
        Guardar
      </Button>,
    );
    fireEvent.click(screen.getByRole('button'));
    expect(onClick).not.toHaveBeenCalled();
  });
});

describe('Badge', () => {
  it.each([
    [undefined, 'bg-muted text-muted-foreground'],
    ['success', 'bg-emerald-100 text-emerald-800'],
    ['warning', 'bg-amber-100 text-amber-800'],
    ['danger', 'bg-red-100 text-red-800'],
  ])('variant %s', (variant, classes) => {
    render(<Badge variant={variant as 'success'}>texto</Badge>);
    const badge = screen.getByTitle('texto');
    expect(badge.className).toBe(`${BADGE} ${classes}`);
    expect(screen.getByText('texto').className).toBe('min-w-0 line-clamp-3');
  });

  it.each([
    ['a text', 'texto', 'texto'],
    ['an empty text', '', null],
  ])('with %s has the whole text as its title', (_, text, title) => {
    const { container } = render(<Badge>{text}</Badge>);
    expect(container.firstElementChild!.getAttribute('title')).toBe(title);
  });
});

describe('Modal', () => {
  it('closes once by the overlay or by its button, never by the panel', () => {
    const onClose = vi.fn();
    render(
      <Modal title="Emparejar este agente" onClose={onClose}>
        <button>dentro</button>
      </Modal>,
    );
    const heading = screen.getByRole('heading', { level: 3 });
    const panel = heading.parentElement!.parentElement!;
    const overlay = panel.parentElement!;
    expect(overlay.className).toBe(
      'fixed inset-0 z-50 flex items-center justify-center bg-black/40 p-4 overflow-y-auto',
    );
    expect(panel.className).toBe(
      'w-full max-w-sm rounded-3xl bg-background shadow-md p-6 max-h-full overflow-y-auto outline-none',
    );

    fireEvent.click(panel);
    fireEvent.click(screen.getByRole('button', { name: 'dentro' }));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(overlay);
    expect(onClose).toHaveBeenCalledTimes(1);
    const close = screen.getByRole('button', { name: 'Cerrar' });
    expect(close.className).toBe('text-muted-foreground cursor-pointer');
    fireEvent.click(close);
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it('without onClose has no close button', () => {
    render(<Modal title="t">x</Modal>);
    expect(screen.queryByRole('button', { name: 'Cerrar' })).toBeNull();
  });

  it('is a modal dialog named by its title that takes the focus and gives it back', () => {
    const opener = document.body.appendChild(document.createElement('button'));
    opener.focus();
    const { unmount } = render(<Modal title="Emparejar este agente">x</Modal>);
    const dialog = screen.getByRole('dialog', { name: 'Emparejar este agente' });
    expect(dialog.getAttribute('aria-modal')).toBe('true');
    expect(document.activeElement).toBe(dialog);
    unmount();
    expect(document.activeElement).toBe(opener);
    opener.remove();
  });

  // jsdom moves no focus on Tab itself: every step seen here is the dialog's.
  it.each([
    ['Tab from the panel: the first control', 'panel', false, 'uno'],
    ['Shift+Tab from the panel: the last control', 'panel', true, 'tres'],
    ['Tab from the last control: the first', 'tres', false, 'uno'],
    ['Shift+Tab from the first control: the last', 'uno', true, 'tres'],
    ['Tab from outside the dialog: the first control', 'fuera', false, 'uno'],
  ])('%s', (_, from, shiftKey, to) => {
    const outside = document.body.appendChild(document.createElement('button'));
    outside.textContent = 'fuera';
    render(
      <Modal title="t" onClose={() => undefined}>
        <button>uno</button>
        <button disabled>apagado</button>
        <input aria-label="dos" />
        <button>tres</button>
      </Modal>,
    );
    // The close button comes first; the test's own controls come after it.
    screen.getByRole('button', { name: 'Cerrar' }).remove();
    const start = from === 'panel' ? screen.getByRole('dialog') : screen.getByRole('button', { name: from });
    start.focus();
    const event = fireEvent.keyDown(document.activeElement!, { key: 'Tab', shiftKey });
    expect(event).toBe(false); // the browser's own step is prevented
    expect(document.activeElement).toBe(screen.getByRole('button', { name: to }));
    outside.remove();
  });

  it('steps Tab between two controls of the panel in document order', () => {
    render(
      <Modal title="t">
        <button>uno</button>
        <button>dos</button>
      </Modal>,
    );
    screen.getByRole('button', { name: 'uno' }).focus();
    expect(fireEvent.keyDown(document.activeElement!, { key: 'Tab' })).toBe(false);
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'dos' }));
    fireEvent.keyDown(document.activeElement!, { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'uno' }));
  });

  it('leaves Ctrl+Tab to the window', () => {
    render(
      <Modal title="t">
        <button>uno</button>
      </Modal>,
    );
    expect(fireEvent.keyDown(document.activeElement!, { key: 'Tab', ctrlKey: true })).toBe(true);
    expect(document.activeElement).toBe(screen.getByRole('dialog'));
  });

  it('keeps the focus on a panel without controls', () => {
    render(<Modal title="t">x</Modal>);
    fireEvent.keyDown(document.activeElement!, { key: 'Tab' });
    expect(document.activeElement).toBe(screen.getByRole('dialog'));
  });

  it('makes the rest of the page inert while it is shown, and only for that time', () => {
    const before = document.body.appendChild(document.createElement('div'));
    const inertAlready = document.body.appendChild(document.createElement('div'));
    inertAlready.setAttribute('inert', '');
    const { container, unmount } = render(<Modal title="t">x</Modal>);
    const overlay = screen.getByRole('dialog').parentElement!;
    expect(overlay.parentElement).toBe(document.body);
    expect([before, container, inertAlready].map((el) => el.hasAttribute('inert'))).toEqual([true, true, true]);
    expect(overlay.hasAttribute('inert')).toBe(false);
    unmount();
    expect([before, container, inertAlready].map((el) => el.hasAttribute('inert'))).toEqual([false, false, true]);
    before.remove();
    inertAlready.remove();
  });

  it.each([
    ['with onClose', true, 1],
    ['without onClose', false, 0],
  ])('%s Escape closes it %i time(s)', (_, closable, calls) => {
    const onClose = vi.fn();
    render(
      <Modal title="t" onClose={closable ? onClose : undefined}>
        x
      </Modal>,
    );
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    fireEvent.keyDown(document.activeElement!, { key: 'Enter' });
    expect(onClose).toHaveBeenCalledTimes(calls);
  });
});
