import { describe, expect, it, vi } from 'vitest';
import { installShell } from '../test/shell';
import { invoke, listen, unlisten } from './bridge';

describe('invoke', () => {
  it('posts one envelope per call with increasing ids and resolves with the value', async () => {
    const shell = installShell({ get_port: () => 4321, open_folder: () => null });

    await expect(invoke('get_port')).resolves.toBe(4321);
    await expect(invoke('open_folder', { path: '/var/log/orvel' })).resolves.toBeNull();

    expect(shell.calls).toEqual([
      { id: expect.any(Number), cmd: 'get_port', args: {} },
      { id: expect.any(Number), cmd: 'open_folder', args: { path: '/var/log/orvel' } },
    ]);
    expect(shell.calls[1].id).toBeGreaterThan(shell.calls[0].id);
  });

  it('rejects with the error exactly as the shell gives it', async () => {
    installShell();
    // A text, not an Error: callers show "Error desconocido" for it.
    await expect(invoke('get_pot')).rejects.toBe('Command get_pot not found');
  });
});

describe('listen and unlisten', () => {
  it('subscribes for any target, delivers only its event, and unsubscribes', async () => {
    const shell = installShell();
    const crashed = vi.fn();
    const ready = vi.fn();

    const stop = await listen('agent-crashed', crashed);
    const [crashedEventId] = shell.subscriptions.keys();
    await listen('agent-ready', ready);
    const subscribe = shell.calls.filter((c) => c.cmd === 'plugin:event|listen');
    expect(subscribe[0].args).toEqual({ event: 'agent-crashed', target: { kind: 'Any' }, handler: expect.any(Number) });
    expect(subscribe[1].args.handler).not.toBe(subscribe[0].args.handler);

    shell.fire('agent-crashed');
    expect(crashed).toHaveBeenCalledExactlyOnceWith({ event: 'agent-crashed', payload: null });
    expect(ready).not.toHaveBeenCalled();

    await stop();
    expect(shell.calls.at(-1)).toMatchObject({
      cmd: 'plugin:event|unlisten',
      args: { event: 'agent-crashed', eventId: crashedEventId },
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
