// The page's side of the shell's bridge: one JSON envelope per call, posted to
// the "ipc" message handler, whose reply is a Promise of the reply envelope;
// events come back through window.__fwEvent. The named calls are in shell.ts.

type Reply = { id: number; ok: true; value: unknown } | { id: number; ok: false; error: unknown };

export type FwEvent = { event: string; payload: unknown };
export type EventHandler = (event: FwEvent) => void;

type IpcHandler = { postMessage(envelope: { id: number; cmd: string; args: object }): Promise<Reply> };

declare global {
  interface Window {
    webkit?: { messageHandlers: { ipc: IpcHandler } };
    __fwEvent?: (envelope: FwEvent) => void;
  }
}

let lastCallId = 0;
let lastHandlerId = 0;
const handlers = new Map<number, { event: string; handler: EventHandler; eventId?: number }>();

export async function invoke<T = unknown>(cmd: string, args: object = {}): Promise<T> {
  const id = ++lastCallId;
  const reply = await window.webkit!.messageHandlers.ipc.postMessage({ id, cmd, args });
  if (reply.ok) return reply.value as T;
  throw reply.error;
}

// The handler is in place before the framework confirms the subscription, which
// answers with the event id; a refused subscription leaves no handler behind.
export async function addHandler(
  event: string,
  handler: EventHandler,
  subscribe: () => Promise<number>,
): Promise<number> {
  const handlerId = ++lastHandlerId;
  handlers.set(handlerId, { event, handler });
  let eventId: number;
  try {
    eventId = await subscribe();
  } catch (error) {
    handlers.delete(handlerId);
    throw error;
  }
  handlers.get(handlerId)!.eventId = eventId;
  return eventId;
}

export function removeHandlers(event: string, eventId: number): void {
  for (const [handlerId, entry] of handlers) {
    if (entry.event === event && entry.eventId === eventId) handlers.delete(handlerId);
  }
}

function deliver(envelope: FwEvent): void {
  for (const entry of [...handlers.values()]) {
    if (entry.event === envelope.event) entry.handler({ event: envelope.event, payload: envelope.payload });
  }
}

// The shell delivers events by evaluating a call of this global. The guard keeps
// the module importable while the page is pre-rendered at build time.
if (typeof window !== 'undefined') window.__fwEvent = deliver;
