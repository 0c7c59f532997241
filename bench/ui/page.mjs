// What the page benchmarks share: the programs they start, the jobs they
// answer with, and Debian's Chromium with the page as the shell's window.
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { chromiumOptions } from '../../ui/e2e/chromium.mjs';

export { armListAfterClick, clickAnswered } from '../../ui/e2e/clickAnswer.mjs';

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

// Where one click's time went, in the page's own clock: when each agent
// request was made, when its body was read whole, and the tasks that
// held the page's thread for more than 50 ms.
export function watchRequests(page) {
  return page.addInitScript(() => {
    performance.setResourceTimingBufferSize(1_000_000);
    window.__texts = [];
    for (const how of ['text', 'arrayBuffer', 'json']) {
      const read = Response.prototype[how];
      Response.prototype[how] = function () {
        const url = this.url;
        const calledAt = performance.now();
        return read.call(this).then((body) => {
          const length = body.length ?? body.byteLength ?? 0;
          window.__texts.push({ url, how, calledAt, readAt: performance.now(), length });
          return body;
        });
      };
    }
    window.__longTasks = [];
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) window.__longTasks.push({ start: e.startTime, duration: e.duration });
    }).observe({ type: 'longtask', buffered: true });
  });
}

// The requests, reads and long tasks from `before` ms ahead of the last click
// to the frame that answered it, relative to the click.
export function requestsAroundClick(page, before = 3_000) {
  return page.evaluate((ahead) => {
    const click = window.__clickedAt;
    const from = click - ahead;
    const to = window.__seenAt ?? performance.now();
    const rel = (t) => Math.round(t - click);
    const path = (url) => new URL(url).pathname;
    const requests = performance
      .getEntriesByType('resource')
      .filter((e) => e.name.includes('/api/') && e.responseEnd >= from && e.startTime <= to)
      .map((e) => ({
        path: path(e.name),
        start: rel(e.startTime),
        firstByte: rel(e.responseStart),
        end: rel(e.responseEnd),
      }));
    const reads = window.__texts
      .filter((r) => r.readAt >= from && r.calledAt <= to)
      .map((r) => ({ path: path(r.url), how: r.how, called: rel(r.calledAt), read: rel(r.readAt), length: r.length }));
    const longTasks = window.__longTasks
      .filter((t) => t.start + t.duration >= from && t.start <= to)
      .map((t) => ({ start: rel(t.start), duration: Math.round(t.duration) }));
    return { timeOrigin: performance.timeOrigin, click, seen: rel(to), requests, reads, longTasks };
  }, before);
}
