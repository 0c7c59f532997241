import { afterEach, describe, expect, it, vi } from 'vitest';
import { useFakeClock } from '../test/clock';
import { limitInFlight } from './inFlight';

type Pending = { resolve: () => void; reject: (e: Error) => void };

function calls() {
  const started: Pending[] = [];
  const call = () =>
    new Promise<void>((resolve, reject) => {
      started.push({ resolve, reject });
    });
  return { started, call };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('limitInFlight', () => {
  afterEach(() => vi.useRealTimers());

  it('on a timer every 1.5 s, an agent that never answers gets at most two requests', async () => {
    useFakeClock();
    const { started, call } = calls();
    const tick = limitInFlight(call, 2);
    const timer = setInterval(tick, 1_500);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(started).toHaveLength(2);
    clearInterval(timer);
  });

  it('a tick goes again once an answer or a failure frees a place', async () => {
    const { started, call } = calls();
    const tick = limitInFlight(call, 2);
    const results = [tick(), tick(), tick()];
    expect(results.map((r) => r !== undefined)).toEqual([true, true, false]);

    started[0].resolve();
    await flush();
    expect(tick()).toBeDefined();
    expect(tick()).toBeUndefined();

    started[1].reject(new Error('sin conexión'));
    await expect(results[1]).rejects.toThrow('sin conexión');
    expect(tick()).toBeDefined();
    expect(started).toHaveLength(4);
  });

  it('answers in time: a request at every tick, none waits for the previous one', async () => {
    useFakeClock();
    const { started, call } = calls();
    const tick = limitInFlight(call, 2);
    const timer = setInterval(() => {
      tick();
      // Each answer comes 2 s after its request: two overlap, never three.
      const mine = started.at(-1)!;
      setTimeout(() => mine.resolve(), 2_000);
    }, 1_500);
    await vi.advanceTimersByTimeAsync(15_000);
    clearInterval(timer);
    expect(started).toHaveLength(10);
  });

  it('a limit of one lets a single request wait at a time', () => {
    const { started, call } = calls();
    const tick = limitInFlight(call, 1);
    tick();
    tick();
    expect(started).toHaveLength(1);
  });
});
