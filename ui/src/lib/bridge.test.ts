import { describe, expect, it } from 'vitest';
import { installShell } from '../test/shell';
import { invoke } from './bridge';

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
