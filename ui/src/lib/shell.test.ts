import { describe, expect, it, vi } from 'vitest';
import { installShell } from '../test/shell';
import { getPort, listen, openFolder, restartAgent, unlisten } from './shell';

describe('commands', () => {
  it.each([
    ['getPort', () => getPort(), 4321, { cmd: 'get_port', args: {} }],
    ['restartAgent', () => restartAgent(), null, { cmd: 'restart_agent', args: {} }],
    ['openFolder', () => openFolder('/var/log/orvel'), null, { cmd: 'open_folder', args: { path: '/var/log/orvel' } }],
  ])('%s posts exactly its command and arguments and gives the answer', async (_, call, answer, sent) => {
    const shell = installShell({ [sent.cmd]: () => answer });

    await expect(call()).resolves.toBe(answer);

    expect(shell.calls).toEqual([{ id: expect.any(Number), ...sent }]);
  });

  it('rejects with the error exactly as the shell gives it', async () => {
    installShell({
      restart_agent: () => {
        throw 'The agent could not be started';
      },
    });
    await expect(restartAgent()).rejects.toBe('The agent could not be started');
  });
});

describe('listen and unlisten', () => {
  it('subscribes by the event name alone, delivers only its event, and unsubscribes by its id', async () => {
    const shell = installShell();
    const crashed = vi.fn();
    const ready = vi.fn();

    const stop = await listen('agent-crashed', crashed);
    const [crashedEventId] = shell.subscriptions.keys();
    await listen('agent-ready', ready);
    const subscribe = shell.calls.filter((c) => c.cmd === 'plugin:event|listen');
    expect(subscribe.map((c) => c.args)).toEqual([{ event: 'agent-crashed' }, { event: 'agent-ready' }]);

    shell.fire('agent-crashed');
    expect(crashed).toHaveBeenCalledExactlyOnceWith({ event: 'agent-crashed', payload: null });
    expect(ready).not.toHaveBeenCalled();

    await stop();
    expect(shell.calls.at(-1)).toEqual({
      id: expect.any(Number),
      cmd: 'plugin:event|unlisten',
      args: { eventId: crashedEventId },
    });
    expect([...shell.subscriptions.values()]).toEqual(['agent-ready']);

    shell.fire('agent-crashed');
    expect(crashed).toHaveBeenCalledTimes(1);
  });

  it('unlisten by event id removes that handler only', async () => {
    const shell = installShell();
    const first = vi.fn();
    const second = vi.fn();
    await listen('agent-crashed', first);
    await listen('agent-crashed', second);
    const [firstId] = [...shell.subscriptions.keys()];

    await unlisten('agent-crashed', firstId);
    shell.fire('agent-crashed');

    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledOnce();
  });

  it('drops the local handler when the framework refuses the subscription', async () => {
    const shell = installShell({
      'plugin:event|listen': () => {
        throw 'Command plugin:event|listen not allowed by ACL';
      },
    });
    const handler = vi.fn();

    await expect(listen('agent-crashed', handler)).rejects.toBe('Command plugin:event|listen not allowed by ACL');
    shell.fire('agent-crashed');

    expect(handler).not.toHaveBeenCalled();
  });
});
