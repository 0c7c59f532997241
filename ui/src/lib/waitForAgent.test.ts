import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { deferred, installShell } from '../test/shell';
import { waitForAgent, type WaitResult } from './waitForAgent';

// The shell as the page sees it while the agent starts: get_port answers 0
// until the agent has reported its port.
function shellReportingPortAfter(ms: number) {
  const start = Date.now();
  return installShell({ get_port: () => (Date.now() - start >= ms ? 5123 : 0) });
}

function record() {
  const results: Array<[WaitResult, number]> = [];
  const start = Date.now();
  return { results, onResult: (r: WaitResult) => results.push([r, Date.now() - start]) };
}

describe('waitForAgent', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it.each([
    ['at once', 0, [['ready', 0]]],
    ['after 1 s', 1_000, [['ready', 1_000]]],
    [
      'after 12 s',
      12_000,
      [
        ['slow', 5_000],
        ['ready', 12_000],
      ],
    ],
  ])('a port reported %s', async (_, after, expected) => {
    shellReportingPortAfter(after);
    const { results, onResult } = record();
    waitForAgent(onResult);
    await vi.advanceTimersByTimeAsync(70_000);
    expect(results).toEqual(expected);
  });

  it('gives up at 60 s when the port stays 0, and stops polling', async () => {
    const shell = installShell({ get_port: () => 0 });
    const { results, onResult } = record();
    waitForAgent(onResult);

    await vi.advanceTimersByTimeAsync(1_000);
    expect(shell.count('get_port')).toBe(6); // at once, then every 200 ms
    await vi.advanceTimersByTimeAsync(59_000);
    const polls = shell.count('get_port');
    await vi.advanceTimersByTimeAsync(10_000);

    expect(results).toEqual([
      ['slow', 5_000],
      ['timeout', 60_000],
    ]);
    expect(shell.count('get_port')).toBe(polls);
  });

  it('ends at once on "agent-crashed" and ignores a port that comes later', async () => {
    let port = 0;
    const shell = installShell({ get_port: () => port });
    const { results, onResult } = record();
    waitForAgent(onResult);

    await vi.advanceTimersByTimeAsync(3_000);
    shell.fire('agent-crashed');
    const polls = shell.count('get_port');
    port = 5123;
    await vi.advanceTimersByTimeAsync(70_000);

    expect(results).toEqual([['crashed', 3_000]]);
    expect(shell.count('get_port')).toBe(polls);
  });

  it('counts a failing get_port as 0', async () => {
    let calls = 0;
    installShell({
      get_port: () => {
        if (++calls < 4) throw 'Command get_port not found';
        return 5123;
      },
    });
    const { results, onResult } = record();
    waitForAgent(onResult);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(results).toEqual([['ready', 600]]);
  });

  it('does not wait for a slow answer before polling again', async () => {
    const first = deferred<number>();
    const shell = installShell({ get_port: () => (shell.count('get_port') === 1 ? first.promise : 5123) });
    const { results, onResult } = record();
    waitForAgent(onResult);
    await vi.advanceTimersByTimeAsync(200);
    expect(results).toEqual([['ready', 200]]);
    first.resolve(0);
  });

  it('keeps waiting without the subscription when the framework refuses it', async () => {
    installShell({
      get_port: () => 0,
      'plugin:event|listen': () => {
        throw 'Command plugin:event|listen not allowed by ACL';
      },
    });
    const { results, onResult } = record();
    const cleanUp = waitForAgent(onResult, 100, 300);
    await vi.advanceTimersByTimeAsync(1_000);
    cleanUp();
    await vi.advanceTimersByTimeAsync(0);
    expect(results).toEqual([
      ['slow', 100],
      ['timeout', 300],
    ]);
  });

  describe('clean-up', () => {
    it('stops the timers without a result and removes the subscription', async () => {
      const shell = installShell({ get_port: () => 0 });
      const { results, onResult } = record();
      const cleanUp = waitForAgent(onResult);
      await vi.advanceTimersByTimeAsync(1_000);
      expect(shell.subscriptions.size).toBe(1);

      cleanUp();
      const polls = shell.count('get_port');
      await vi.advanceTimersByTimeAsync(70_000);
      shell.fire('agent-crashed');

      expect(results).toEqual([]);
      expect(shell.count('get_port')).toBe(polls);
      expect(shell.subscriptions.size).toBe(0);
    });

    it('removes a subscription confirmed only after the clean-up', async () => {
      const confirmation = deferred<number>();
      const shell = installShell({ get_port: () => 0, 'plugin:event|listen': () => confirmation.promise });
      const cleanUp = waitForAgent(() => undefined);
      cleanUp();
      await vi.advanceTimersByTimeAsync(100);
      expect(shell.count('plugin:event|unlisten')).toBe(0);

      confirmation.resolve(77);
      await vi.advanceTimersByTimeAsync(0);
      expect(shell.calls.at(-1)).toEqual({
        id: expect.any(Number),
        cmd: 'plugin:event|unlisten',
        args: { eventId: 77 },
      });
    });

    it('leaves the subscription of a finished wait in place until then', async () => {
      const shell = installShell({ get_port: () => 5123 });
      const cleanUp = waitForAgent(() => undefined);
      await vi.advanceTimersByTimeAsync(1_000);
      expect(shell.subscriptions.size).toBe(1);
      cleanUp();
      await vi.advanceTimersByTimeAsync(0);
      expect(shell.subscriptions.size).toBe(0);
    });
  });
});
