// Plays the shell in the browser: the "ipc" message handler that the shell's
// web view offers, answering the three commands and the event subscription.
// Runs before any script of the page.

export type ShellCall = { id: number; cmd: string; args: Record<string, unknown> };

declare global {
  interface Window {
    __shell: { calls: ShellCall[]; port: number };
    __cspViolations: string[];
  }
}

export function installShellStub(port: number) {
  window.__shell = { calls: [], port };
  window.__cspViolations = [];
  document.addEventListener('securitypolicyviolation', (e) =>
    window.__cspViolations.push(`${e.violatedDirective} ${e.blockedURI}`),
  );

  let lastEventId = 0;
  const answer = (envelope: ShellCall): unknown => {
    switch (envelope.cmd) {
      case 'get_port':
        return window.__shell.port;
      case 'plugin:event|listen':
        return ++lastEventId;
      case 'restart_agent':
      case 'open_folder':
      case 'plugin:event|unlisten':
        return null;
      default:
        throw `Command ${envelope.cmd} not found`;
    }
  };

  (window as any).webkit = {
    messageHandlers: {
      ipc: {
        postMessage: async (envelope: ShellCall) => {
          window.__shell.calls.push(envelope);
          try {
            return { id: envelope.id, ok: true, value: answer(envelope) };
          } catch (error) {
            return { id: envelope.id, ok: false, error };
          }
        },
      },
    },
  };
}
