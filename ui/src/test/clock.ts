import { vi } from 'vitest';

// Fakes only the page's timers and clock, so real sockets keep working.
// Testing Library's findBy*/waitFor need the clock to advance by itself too.
export function useFakeClock({ advanceByItself = false } = {}): void {
  vi.useFakeTimers({
    toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'],
    shouldAdvanceTime: advanceByItself,
  });
}
