import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useFakeClock } from '../test/clock';

// A fresh module each time: what it holds lives as long as the page.
const fresh = async () => {
  vi.resetModules();
  return import('./operatorFirst');
};

type Ending = (answer: () => void, fail: (e: Error) => void) => void;

function pending() {
  let answer!: () => void;
  let fail!: (e: Error) => void;
  const request = () =>
    new Promise<void>((resolve, reject) => {
      answer = resolve;
      fail = reject;
    });
  return { request, answer: () => answer(), fail: (e: Error) => fail(e) };
}

describe('operatorRequest', () => {
  beforeEach(() => useFakeClock());
  afterEach(() => vi.useRealTimers());

  it('drops the large bodies still arriving when it starts, not those already in', async () => {
    const first = await fresh();
    const inAlready = new AbortController();
    first.largeBodyArriving(inAlready)();
    const stillArriving = new AbortController();
    const arrived = first.largeBodyArriving(stillArriving);
    const { request, answer } = pending();
    const running = first.operatorRequest(request);
    expect(stillArriving.signal.aborted).toBe(true);
    expect(inAlready.signal.aborted).toBe(false);
    arrived();
    answer();
    await running;
  });

  const endings: Array<[string, Ending]> = [
    ['is answered', (answer) => answer()],
    ['fails', (_, fail) => fail(new Error('sin conexión'))],
  ];

  it.each(endings)(
    'holds status reads back until it %s: a large body that starts to arrive meanwhile is dropped at once',
    async (_, end) => {
      const first = await fresh();
      const { request, answer, fail } = pending();
      const running = first.operatorRequest(request).catch(() => undefined);
      expect(first.operatorWaiting()).toBe(true);
      const during = new AbortController();
      first.largeBodyArriving(during);
      expect(during.signal.aborted).toBe(true);

      end(answer, fail);
      await running;
      expect(first.operatorWaiting()).toBe(false);
      const after = new AbortController();
      first.largeBodyArriving(after);
      expect(after.signal.aborted).toBe(false);
    },
  );

  it('a request that fails before it is made holds nothing back', async () => {
    const first = await fresh();
    expect(() =>
      first.operatorRequest(() => {
        throw new Error('sin puerto');
      }),
    ).toThrow('sin puerto');
    expect(first.operatorWaiting()).toBe(false);
  });

  it('an agent that never answers the operator holds the status back for a few seconds only', async () => {
    const first = await fresh();
    const { request } = pending();
    void first.operatorRequest(request);
    await vi.advanceTimersByTimeAsync(first.OPERATOR_FIRST_MS - 1);
    expect(first.operatorWaiting()).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    expect(first.operatorWaiting()).toBe(false);
    const later = new AbortController();
    first.largeBodyArriving(later);
    expect(later.signal.aborted).toBe(false);
  });

  it('two requests: the status waits for the later one as well', async () => {
    const first = await fresh();
    const a = pending();
    const b = pending();
    const running = [first.operatorRequest(a.request), first.operatorRequest(b.request)];
    a.answer();
    await running[0];
    expect(first.operatorWaiting()).toBe(true);
    b.answer();
    await running[1];
    expect(first.operatorWaiting()).toBe(false);
  });
});
