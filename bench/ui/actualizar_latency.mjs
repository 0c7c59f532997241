// Click-to-answer latency of "Actualizar" on the printers card while the
// status carries 50, 500 and 2,000 jobs: from the click's own time stamp to
// the first frame that shows the list the click fetched. The page runs in
// Debian's Chromium from serve-assets, against the stand-in agent told what to
// answer. CPU_SLOWDOWN slows the page's CPU down further (1: as the machine is).
//
//   node bench/ui/actualizar_latency.mjs            (after a build in build/)
//   SERVE_ASSETS=… DEV_AGENT=… JOBS=50,500 CLICKS=12 CPU_SLOWDOWN=4 node …
import { mkdtempSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { armListAfterClick, clickAnswered, jobs, launch, playTheShell, root, started } from './page.mjs';

const serveAssets = process.env.SERVE_ASSETS ?? join(root, 'build/bin/serve-assets');
const devAgent = process.env.DEV_AGENT ?? join(root, 'build/bin/app-image/Orvel Agent/Orvel Agent');
const jobCounts = (process.env.JOBS ?? '50,500,2000').split(',').map(Number);
const clicks = Number(process.env.CLICKS ?? 12);
const slowdown = Number(process.env.CPU_SLOWDOWN ?? 1);

const work = mkdtempSync(join(tmpdir(), 'orvel-bench-ui-'));
const answersFile = join(work, 'answers.json');
const answers = {};
function answer(route, json) {
  answers[route] = { json };
  writeFileSync(answersFile + '.new', JSON.stringify(answers));
  renameSync(answersFile + '.new', answersFile);
}

const quantile = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];

const server = await started(serveAssets);
const agent = await started(devAgent, { DEV_AGENT_ANSWERS: answersFile });
const profile = mkdtempSync(join(tmpdir(), 'orvel-bench-chromium-'));
const context = await launch(profile);

try {
  console.log(`CPU slowed down ${slowdown}x, ${clicks} clicks each`);
  console.log('jobs     median ms     p90 ms     max ms');
  for (const n of jobCounts) {
    answer('GET /api/status', {
      phase: 'CONNECTED',
      detail: null,
      lastSeen: new Date().toISOString(),
      printerCount: 1,
      recentJobs: jobs(n),
    });
    answer('GET /api/printers', [{ name: 'Cola-inicial' }]);
    const page = await context.newPage();
    await playTheShell(page, agent.port);
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: slowdown });
    await page.goto(`http://127.0.0.1:${server.port}/`);
    // The job log draws only the rows near its view, between spacers that
    // stand for the others: the list is in once the table is n rows (29 px) tall.
    await page.waitForFunction(
      (count) => {
        const body = document.querySelector('tbody');
        return body?.querySelector('tr.border-t') && body.getBoundingClientRect().height >= count * 29 - 1;
      },
      n,
      { timeout: 120_000 },
    );
    // Clicks start once the first drawing of the list is over: quiet for 1.5 s, or 20 s at most.
    await page.evaluate(() => {
      window.__busyUntil = performance.now();
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) window.__busyUntil = Math.max(window.__busyUntil, e.startTime + e.duration);
      }).observe({ type: 'longtask', buffered: true });
    });
    await page
      .waitForFunction(() => performance.now() - window.__busyUntil > 1_500, null, { timeout: 20_000, polling: 250 })
      .catch(() => undefined);

    const latencies = [];
    for (let i = 0; i < clicks; i++) {
      const name = `Cola-${n}-${i}`;
      answer('GET /api/printers', [{ name }]);
      await armListAfterClick(page);
      // A page too busy to take the click within a minute counts as a minute.
      const clicked = await page
        .getByRole('button', { name: 'Actualizar' })
        .click({ timeout: 60_000 })
        .then(
          () => true,
          () => false,
        );
      latencies.push(clicked ? await clickAnswered(page) : 60_000);
      // Clicks fall at different moments of the 1.5 s status refresh.
      await page.waitForTimeout(650);
    }
    latencies.sort((a, b) => a - b);
    const f = (ms) => ms.toFixed(0).padStart(10);
    console.log(
      `${String(n).padEnd(6)}${f(quantile(latencies, 0.5))}${f(quantile(latencies, 0.9))}${f(latencies.at(-1))}`,
    );
    await page.close();
  }
} finally {
  await context.close();
  server.child.kill('SIGKILL');
  agent.child.kill('SIGKILL');
  rmSync(profile, { recursive: true, force: true });
  rmSync(work, { recursive: true, force: true });
}
