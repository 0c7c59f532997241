import { getStatus } from './agentClient';
import { sleep } from './sleep';

const POLL_MS = 400;
const LIMIT_MS = 20_000;

// A failed status request ends the wait with its own failure.
export async function waitForConnected(): Promise<void> {
  const deadline = Date.now() + LIMIT_MS;
  while (Date.now() < deadline) {
    const status = await getStatus();
    if (status.phase === 'CONNECTED') return;
    await sleep(POLL_MS);
  }
  throw new Error('No se pudo conectar. Verifica que el servidor esté encendido e inténtalo de nuevo.');
}
