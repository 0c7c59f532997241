// What the page benchmarks share: the programs they start, the jobs they
// answer with, and Debian's Chromium with the page as the shell's window.
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { chromiumOptions } from '../../ui/e2e/chromium.mjs';

export const root = resolve(import.meta.dirname, '../..');
const { chromium } = createRequire(join(root, 'ui/package.json'))('playwright-core');

// Starts a program that prints "PORT=<n>" and resolves with the port.
export async function started(path, env = {}) {
  const child = spawn(path, [], { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'inherit'] });
  for await (const line of createInterface({ input: child.stdout })) {
    const port = /^PORT=(\d+)$/.exec(line.trim())?.[1];
    if (port) return { child, port: Number(port) };
  }
  throw new Error(`${path} ended without a port`);
}

// queueOf(i) names job i's queue: a few names, or one name a job.
export const jobs = (n, queueOf = (i) => `Cola_${i % 7}`) =>
  Array.from({ length: n }, (_, i) => ({
    at: new Date(Date.UTC(2026, 0, 1, 12, 0, i % 60)).toISOString(),
    role: i % 2 ? 'cocina' : 'caja',
    queue: queueOf(i),
    result: i % 5 ? 'OK' : 'ERROR',
    error: i % 5 ? null : 'Impresora sin papel',
  }));

// Chromium on a profile of its own, as the browser tests start it.
export function launch(profile) {
  return chromium.launchPersistentContext(profile, chromiumOptions);
}

// The shell's side of the bridge, as far as the page needs it: the agent's
// port, and every other call answered.
export function playTheShell(page, agentPort) {
  return page.addInitScript((port) => {
    window.webkit = {
      messageHandlers: {
        ipc: {
          postMessage: async (e) => ({
            id: e.id,
            ok: true,
            value: e.cmd === 'get_port' ? port : e.cmd === 'plugin:event|listen' ? 1 : null,
          }),
        },
      },
    };
  }, agentPort);
}

// Arms window.__answered: the time from the next click to the first frame
// that shows the printer `wanted` in the list.
export function armListAfterClick(page, wanted) {
  return page.evaluate((name) => {
    window.__answered = new Promise((done) => {
      let clickedAt = 0;
      document.addEventListener('click', (e) => (clickedAt = e.timeStamp), { capture: true, once: true });
      const seen = () => [...document.querySelectorAll('option')].some((o) => o.value === name);
      new MutationObserver((_, observer) => {
        if (!seen()) return;
        observer.disconnect();
        requestAnimationFrame(() => done(performance.now() - clickedAt));
      }).observe(document.body, { childList: true, subtree: true });
    });
  }, wanted);
}
