import { getPort, listen } from './shell';

export type WaitResult = 'slow' | 'ready' | 'timeout' | 'crashed';

const POLL_MS = 200;

// Polls get_port until the shell reports a port; returns the clean-up function.
export function waitForAgent(onResult: (result: WaitResult) => void, slowMs = 5_000, limitMs = 60_000): () => void {
  let finished = false;

  const stopTimers = () => {
    clearTimeout(slowTimer);
    clearTimeout(limitTimer);
    clearInterval(pollTimer);
  };

  const finish = (result: WaitResult) => {
    if (finished) return;
    finished = true;
    stopTimers();
    onResult(result);
  };

  const slowTimer = setTimeout(() => {
    if (!finished) onResult('slow');
  }, slowMs);
  const limitTimer = setTimeout(() => finish('timeout'), limitMs);

  // Polls overlap on purpose: a slow answer must not hold back the next one.
  const poll = () => {
    if (finished) return;
    getPort()
      .catch(() => 0)
      .then((port) => {
        if (port > 0) finish('ready');
      });
  };
  poll();
  const pollTimer = setInterval(poll, POLL_MS);

  // Without the subscription the wait still ends by a port or the time limit.
  const subscription = listen('agent-crashed', () => finish('crashed')).catch(() => undefined);

  return () => {
    finished = true;
    stopTimers();
    void subscription.then((unlisten) => unlisten?.()).catch(() => undefined);
  };
}
