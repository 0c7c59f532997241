// Plays the shell's side of the bridge: answers the commands posted to the
// "ipc" handler the way the shell does and delivers events through
// window.__fwEvent. The unit tests install it in jsdom; the browser tests hand
// installShellStub to Playwright, which sends its source text into the page
// before any script of the page, so its body uses nothing from outside itself.

type Command = (args: Record<string, unknown>) => unknown;
export type ShellCall = { id: number; cmd: string; args: Record<string, unknown> };

declare global {
  interface Window {
    __shell: {
      calls: ShellCall[];
      port: number;
      subscriptions: Map<number, string>;
      commands: Record<string, Command>;
    };
  }
}

export function installShellStub(port: number) {
  const subscriptions = new Map<number, string>();
  let lastEventId = 40;
  const shell: Window['__shell'] = {
    calls: [],
    port,
    subscriptions,
    commands: {
      get_port: () => shell.port,
      restart_agent: () => null,
      open_folder: () => null,
      'plugin:event|listen': ({ event }) => {
        subscriptions.set(++lastEventId, event as string);
        return lastEventId;
      },
      'plugin:event|unlisten': ({ eventId }) => {
        subscriptions.delete(eventId as number);
        return null;
      },
    },
  };
  window.__shell = shell;
  window.webkit = {
    messageHandlers: {
      ipc: {
        postMessage: async (envelope: ShellCall) => {
          shell.calls.push(envelope);
          const command = shell.commands[envelope.cmd];
          if (!command) return { id: envelope.id, ok: false, error: `Command ${envelope.cmd} not found` };
          try {
            return { id: envelope.id, ok: true, value: await command(envelope.args) };
          } catch (error) {
            return { id: envelope.id, ok: false, error };
          }
        },
      },
    },
  };
}

// The stub with some commands answered otherwise.
export function installShell(commands: Record<string, Command> = {}) {
  installShellStub(0);
  const { calls, subscriptions } = window.__shell;
  Object.assign(window.__shell.commands, commands);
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
