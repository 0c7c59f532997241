import { act, render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import type { RecentJob } from '../lib/agentClient';
import { JobLogCard } from './JobLogCard';

const rows = () => screen.getAllByRole('row').slice(1);
const cells = (row: HTMLElement) => [...row.children].map((cell) => cell.textContent);

describe('JobLogCard', () => {
  it('has the five columns and one row saying there are no jobs', () => {
    render(<JobLogCard jobs={[]} />);
    expect(cells(screen.getAllByRole('row')[0])).toEqual(['Hora', 'Rol', 'Cola', 'Estado', 'Error']);
    const [row] = rows();
    expect(rows()).toHaveLength(1);
    expect(row.firstElementChild!.getAttribute('colspan')).toBe('5');
    expect(row.textContent).toBe('Sin trabajos recientes');
  });

  it('shows one row per job, in the order given', () => {
    const jobs: RecentJob[] = [
      { at: new Date(2025, 2, 9, 21, 4, 5).toISOString(), role: 'cocina', queue: 'EPSON', result: 'ok', error: null },
      { at: null, role: '  ', queue: ' caja 2 ', result: 'PRINTER_ERROR', error: 'sin papel' },
      { at: '', role: null, queue: null, result: ' ', error: '' },
      { at: undefined, role: undefined, queue: undefined, result: null, error: undefined },
    ];
    render(<JobLogCard jobs={jobs} />);

    expect(rows().map(cells)).toEqual([
      ['21:04:05', 'cocina', 'EPSON', 'ok', '—'],
      ['—', '—', ' caja 2 ', 'PRINTER_ERROR', 'sin papel'],
      ['—', '—', '—', ' ', '—'],
      ['—', '—', '—', '—', '—'],
    ]);
    const badge = (row: number) => rows()[row].children[3].firstElementChild;
    expect(badge(0)!.className).toContain('bg-emerald-100');
    expect(badge(1)!.className).toContain('bg-red-100');
    expect(badge(2)!.className).toContain('bg-muted');
    expect(badge(3)).toBeNull();
    expect(screen.queryByText('Sin trabajos recientes')).toBeNull();
  });

  it('keeps every cell in its column: names cut short with the full text as tooltip', () => {
    const queue = 'Cola_'.repeat(30);
    render(<JobLogCard jobs={[{ at: null, role: 'caja', queue, result: 'ok', error: null }]} />);
    expect(screen.getByRole('table').className).toBe('w-full text-sm table-fixed');
    const [time, role, queueCell, result, error] = [...rows()[0].children] as HTMLElement[];
    expect([time, role, queueCell, error].map((c) => [c.className, c.title])).toEqual([
      ['py-1 truncate', ''],
      ['py-1 truncate', 'caja'],
      ['py-1 truncate', queue],
      ['py-1 truncate', ''],
    ]);
    expect(result.className).toBe('py-1 overflow-hidden');
  });

  it('cuts a long result to one line inside its badge, the full text as tooltip', () => {
    const result = 'X'.repeat(10_000);
    render(<JobLogCard jobs={[{ at: null, role: 'caja', queue: 'EPSON', result, error: null }]} />);
    const badge = rows()[0].children[3].firstElementChild!;
    expect(badge.textContent).toBe(result);
    // Inside the badge's own line box, one line cut short.
    const inner = badge.querySelector('[title]') as HTMLElement;
    expect([inner.className, inner.title]).toEqual(['block truncate', result]);
    expect(rows()[0].style.height).toBe('29px');
  });

  it('draws only the rows near the view; scrolling brings the others, at their place', () => {
    const jobs: RecentJob[] = Array.from({ length: 100_000 }, (_, i) => ({
      at: null,
      role: null,
      queue: `Cola_${i}`,
      result: 'OK',
      error: null,
    }));
    render(<JobLogCard jobs={jobs} />);
    const body = () => [...screen.getByRole('table').querySelectorAll<HTMLElement>('tbody > tr')];
    const queues = () => rows().map((row) => row.children[2].textContent);
    const spacers = () =>
      body()
        .filter((row) => row.getAttribute('aria-hidden') === 'true')
        .map((row) => row.style.height);
    // 768 px of 29 px rows, and 20 more beyond the edge.
    expect(queues()).toEqual(Array.from({ length: 47 }, (_, i) => `Cola_${i}`));
    expect(spacers()).toEqual([`${(100_000 - 47) * 29}px`]);

    const box = screen.getByRole('table').parentElement!;
    act(() => {
      box.scrollTop = 50_000 * 29;
      box.dispatchEvent(new Event('scroll'));
    });
    expect(queues()[0]).toBe('Cola_49980');
    expect(queues()).toContain('Cola_50000');
    expect(spacers()[0]).toBe(`${49_980 * 29}px`);

    act(() => {
      box.scrollTop = 100_000 * 29 - 768;
      box.dispatchEvent(new Event('scroll'));
    });
    expect(queues().at(-1)).toBe('Cola_99999');
    expect(spacers()).toHaveLength(1);
  });

  it('scrolls the table inside a card that takes the height left', () => {
    render(<JobLogCard jobs={[]} />);
    const table = screen.getByRole('table');
    expect(table.parentElement!.className).toBe('overflow-auto flex-1 min-h-0');
    expect(table.closest('section')!.className).toBe(
      'rounded-3xl border border-border shadow-md bg-background p-4 flex flex-col min-w-0 flex-1 min-h-0 shrink-0 basis-44',
    );
  });
});
