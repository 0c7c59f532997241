import { render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { CardBoundary } from './CardBoundary';

function Card({ fail }: { fail: boolean }) {
  if (fail) throw new Error('no se pudo');
  return <p>tarjeta</p>;
}

const FAILED = 'No se pudo mostrar esta tarjeta. Se volverá a intentar.';

describe('CardBoundary', () => {
  it('shows a short message in place of a card that fails; the next key draws the card again', () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const view = (fail: boolean, key: number) => (
      <>
        <CardBoundary resetKey={key}>
          <Card fail={fail} />
        </CardBoundary>
        <p>vecina</p>
      </>
    );
    const { rerender } = render(view(false, 1));
    rerender(view(true, 2));
    expect(screen.getByRole('alert').textContent).toBe(FAILED);
    expect(screen.getByText('vecina')).toBeTruthy();

    // The same key again keeps the message; a new one with a good card brings it back.
    rerender(view(false, 2));
    expect(screen.queryByText('tarjeta')).toBeNull();
    rerender(view(true, 3));
    expect(screen.getByRole('alert')).toBeTruthy();
    rerender(view(false, 4));
    expect(screen.getByText('tarjeta')).toBeTruthy();
    expect(screen.queryByRole('alert')).toBeNull();
  });
});
