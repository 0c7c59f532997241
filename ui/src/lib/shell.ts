// The shell's commands and the framework's event subscription, each spelt
// once: the rest of the page calls these. Arguments are exactly those the
// other side reads.
import { addHandler, invoke, removeHandlers, type EventHandler } from './bridge';

export type Unlisten = () => Promise<void>;

// 0 while the agent has not reported its port.
export const getPort = (): Promise<number> => invoke<number>('get_port');

export const restartAgent = (): Promise<void> => invoke<void>('restart_agent');

export const openFolder = (path: string): Promise<void> => invoke<void>('open_folder', { path });

export async function listen(event: string, handler: EventHandler): Promise<Unlisten> {
  const eventId = await addHandler(event, handler, () => invoke<number>('plugin:event|listen', { event }));
  return () => unlisten(event, eventId);
}

export async function unlisten(event: string, eventId: number): Promise<void> {
  removeHandlers(event, eventId);
  await invoke('plugin:event|unlisten', { eventId });
}
