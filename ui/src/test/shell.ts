// Plays the shell's side of the bridge: answers commands posted to the "ipc"
// handler the way the shell does and delivers events through window.__fwEvent.

type Command = (args: any) => unknown;
export type Envelope = { id: number; cmd: string; args: any };

export function installShell(commands: Record<string, Command> = {}) {
  const calls: Envelope[] = [];
  const subscriptions = new Map<number, string>();
  let lastEventId = 40;

  const table: Record<string, Command> = {
    'plugin:event|listen': ({ event }) => {
      subscriptions.set(++lastEventId, event);
      return lastEventId;
    },
    'plugin:event|unlisten': ({ eventId }) => {
      subscriptions.delete(eventId);
      return null;
    },
    ...commands,
  };

  window.webkit = {
    messageHandlers: {
      ipc: {
        postMessage: async (envelope: Envelope) => {
          calls.push(envelope);
          const command = table[envelope.cmd];
          if (!command) return { id: envelope.id, ok: false, error: `Command ${envelope.cmd} not found` };
          try {
            return { id: envelope.id, ok: true, value: await command(envelope.args) };
          } catch (error) {
            return { id: envelope.id, ok: false, error };
          }
        },
      },
    },
  } as any;

  return {
    calls,
    subscriptions,
    count: (cmd: string) => calls.filter((call) => call.cmd === cmd).length,
    fire: (event: string) => window.__fwEvent!({ event, payload: null }),
  };
}

export function deferred<T = unknown>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}
