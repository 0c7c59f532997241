// The page against a slow or a heavy agent, in Debian's Chromium from
// serve-assets, with the node stand-in agent of the browser tests:
//   slow status   status bodies held back 30 s (the headers come at once, so
//                 Chromium's cache does not hold the requests back and each
//                 takes a connection): from the click on "Imprimir
//                 página de prueba" to its request reaching the agent;
//   100,000 jobs  from the click on "Actualizar" to the frame that shows the
//                 list it fetched, and the peak resident memory (VmHWM) of the
//                 page's renderer process; "huge" answers the same text
//                 each time, "huge-varying" a new text of the same JSON;
//   unchanged     main-thread time of the page per status refresh that brings
//                 the same N jobs again (Chromium's TaskDuration over the run
//                 divided by the refreshes answered).
// Every case gets a fresh browser. A wait longer than a minute counts as a minute.
//
//   node bench/ui/heavy_agent.mjs                 (after a build in build/)
//   SERVE_ASSETS=… CASES=slow,huge,unchanged CLICKS=8 node bench/ui/heavy_agent.mjs
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { startStandInAgent } from '../../ui/e2e/standInAgent.mjs';
import {
  armListAfterClick,
  clickAnswered,
  jobs as jobsOf,
  launch,
  playTheShell,
  requestsAroundClick,
  root,
  started,
  watchRequests,
} from './page.mjs';

const serveAssets = process.env.SERVE_ASSETS ?? join(root, 'build/bin/serve-assets');
const cases = (process.env.CASES ?? 'slow,huge,unchanged').split(',');
const clicks = Number(process.env.CLICKS ?? 8);
// SPLIT=1 prints where each click's time went; a click over 250 ms always does.
const split = process.env.SPLIT === '1';
const MINUTE = 60_000;

const jobs = (n) => jobsOf(n, (i) => `Cola_${i}`);
const status = (n) => ({
  phase: 'CONNECTED',
  detail: null,
  lastSeen: '2026-01-01T12:00:00Z',
  printerCount: 1,
  recentJobs: jobs(n),
});

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
const quantile = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
const ms = (x) => (x >= MINUTE ? '≥ 60,000' : x.toFixed(0)).padStart(10);

// The renderer processes below the browser that runs from this profile.
function rendererPeakKiB(profile) {
  const procs = readdirSync('/proc').filter((d) => /^\d+$/.test(d));
  const read = (pid, file) => {
    try {
      return readFileSync(`/proc/${pid}/${file}`, 'utf8');
    } catch {
      return '';
    }
  };
  const browserPid = procs.find((pid) => {
    const cmd = read(pid, 'cmdline');
    return cmd.includes(profile) && !cmd.includes('--type=');
  });
  let peak = 0;
  for (const pid of procs) {
    const cmd = read(pid, 'cmdline');
    if (!cmd.includes('--type=renderer')) continue;
    const parent = /PPid:\s+(\d+)/.exec(read(pid, 'status'))?.[1];
    const grandparent = parent && /PPid:\s+(\d+)/.exec(read(parent, 'status'))?.[1];
    if (parent !== browserPid && grandparent !== browserPid) continue;
    peak = Math.max(peak, Number(/VmHWM:\s+(\d+)/.exec(read(pid, 'status'))?.[1] ?? 0));
  }
  return peak;
}

const server = await started(serveAssets);

async function withPage(agent, run, before = async () => undefined) {
  const profile = mkdtempSync(join(tmpdir(), 'orvel-bench-chromium-'));
  const context = await launch(profile);

  try {
    const page = context.pages()[0] ?? (await context.newPage());
    await playTheShell(page, agent.port);
    await before(page);
    await page.goto(`http://127.0.0.1:${server.port}/`);
    await page.getByRole('heading', { level: 1, name: 'Orvel Agent' }).waitFor({ timeout: MINUTE });
    return await run(page, profile);
  } finally {
    await context.close();
    rmSync(profile, { recursive: true, force: true });
  }
}

// Click on "Imprimir página de prueba" → its POST at the agent, with status answers 30 s late.
async function slowStatus() {
  const agent = await startStandInAgent();
  try {
    return await withPage(agent, async (page) => {
      await page.locator('select option').first().waitFor({ state: 'attached', timeout: MINUTE });
      agent.set('GET /api/status', { json: status(0), delayMs: 30_000, headersFirst: true });
      await sleep(12_000);
      const latencies = [];
      for (let i = 0; i < clicks; i++) {
        const before = agent.count('POST /api/test-print');
        const clickedAt = performance.now();
        await page.getByRole('button', { name: 'Imprimir página de prueba' }).click({ timeout: MINUTE });
        while (agent.count('POST /api/test-print') === before && performance.now() - clickedAt < MINUTE)
          await sleep(10);
        const arrived = agent.arrivals('POST /api/test-print')[before];
        latencies.push(arrived === undefined ? MINUTE : arrived - clickedAt);
        await sleep(700);
      }
      return { latencies, statusWaiting: agent.mostWaiting('GET /api/status') };
    });
  } finally {
    await agent.stop();
  }
}

// Click on "Actualizar" → the frame that shows the fetched list, with N jobs in every status.
async function actualizar(page, agent, n) {
  const latencies = [];
  // Every list answered has a name of its own: the list the click brought is
  // told from the one a periodic reload brought just before.
  agent.set('GET /api/printers', { each: (k) => [{ name: `Cola-${n}-${k}` }] });
  const from = await page.evaluate(() => performance.now());
  for (let i = 0; i < clicks; i++) {
    await armListAfterClick(page).catch(() => undefined);
    const clicked = await page
      .getByRole('button', { name: 'Actualizar' })
      .click({ timeout: MINUTE })
      .then(
        () => true,
        () => false,
      );
    const latency = clicked ? await clickAnswered(page).catch(() => MINUTE) : MINUTE;
    latencies.push(latency);
    if (split || latency > 250) printSplit(i, latency, await requestsAroundClick(page), agent);
    await sleep(650);
  }
  // The clicks go before the status: how many status answers the page still read meanwhile.
  const statusRead = await page.evaluate(
    (since) => ({
      asked: performance
        .getEntriesByType('resource')
        .filter((e) => e.name.endsWith('/api/status') && e.startTime >= since).length,
      read: window.__texts.filter((r) => r.url.endsWith('/api/status') && r.calledAt >= since).length,
      seconds: (performance.now() - since) / 1000,
    }),
    from,
  );
  return { latencies, statusRead };
}

// One click's time split: the agent's log (arrival → answer handed whole to
// the socket) beside the page's own (request made → first byte → body
// received → body read), and the page's long tasks; every time in ms from the click.
function printSplit(i, latency, around, agent) {
  const rel = (t) =>
    t === undefined ? '-' : Math.round(performance.timeOrigin + t - around.timeOrigin - around.click);
  const from = -3_000;
  const atAgent = (route) =>
    agent
      .log(route)
      .filter((a) => rel(a.sentAt ?? a.at + 1e9) >= from)
      .map((a) => `${rel(a.at)}→${rel(a.sentAt)}`)
      .join(' ');
  console.log(`  click ${i}: ${latency.toFixed(0)} ms, option in the document at ${around.seen}`);
  console.log(`    agent printers ${atAgent('GET /api/printers')}; status ${atAgent('GET /api/status')}`);
  for (const r of around.requests)
    console.log(`    page ${r.path.padEnd(14)} made ${r.start}, first byte ${r.firstByte}, received ${r.end}`);
  for (const r of around.reads)
    console.log(`    read ${r.path.padEnd(14)} ${r.how}() ${r.called} → ${r.read} (${r.length})`);
  console.log(`    long tasks ${around.longTasks.map((t) => `${t.start}+${t.duration}`).join(' ')}`);
}

async function huge(n, vary = false) {
  const agent = await startStandInAgent();
  agent.set('GET /api/status', { json: status(n), vary });
  try {
    return await withPage(
      agent,
      async (page, profile) => {
        const firstRow = performance.now();
        const drawn = await page
          .locator('tbody tr.border-t')
          .first()
          .waitFor({ timeout: 3 * MINUTE })
          .then(
            () => true,
            () => false,
          );
        const toFirstRow = performance.now() - firstRow;
        const { latencies, statusRead } = drawn ? await actualizar(page, agent, n) : { latencies: [] };
        const rows = await page
          .locator('tbody tr.border-t')
          .count()
          .catch(() => -1);
        return { latencies, statusRead, toFirstRow, rows, peakKiB: rendererPeakKiB(profile) };
      },
      watchRequests,
    );
  } finally {
    await agent.stop();
  }
}

async function unchanged(n) {
  const agent = await startStandInAgent();
  agent.set('GET /api/status', { json: status(n) });
  try {
    return await withPage(agent, async (page) => {
      await page
        .locator('tbody tr.border-t')
        .first()
        .waitFor({ timeout: 3 * MINUTE });
      await sleep(5_000);
      const cdp = await page.context().newCDPSession(page);
      await cdp.send('Performance.enable');
      const metric = async () => {
        const { metrics } = await cdp.send('Performance.getMetrics');
        return Object.fromEntries(metrics.map((m) => [m.name, m.value]));
      };
      const before = await metric();
      const from = agent.count('GET /api/status');
      await sleep(15_000);
      const after = await metric();
      const refreshes = agent.count('GET /api/status') - from;
      const per = (name) => ((after[name] - before[name]) * 1000) / refreshes;
      return { refreshes, task: per('TaskDuration'), script: per('ScriptDuration'), layout: per('LayoutDuration') };
    });
  } finally {
    await agent.stop();
  }
}

try {
  console.log(
    `load average ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}, ${clicks} clicks each`,
  );
  if (cases.includes('slow')) {
    const { latencies, statusWaiting } = await slowStatus();
    latencies.sort((a, b) => a - b);
    console.log('slow status (30 s): click → request at the agent, ms');
    console.log(
      `  median ${ms(quantile(latencies, 0.5))}  max ${ms(latencies.at(-1))}  status requests waiting at once: ${statusWaiting}`,
    );
  }
  for (const name of ['huge', 'huge-varying'].filter((c) => cases.includes(c))) {
    const { latencies: inOrder, statusRead, toFirstRow, rows, peakKiB } = await huge(100_000, name === 'huge-varying');
    console.log(`  clicks in order, ms: ${inOrder.map((x) => x.toFixed(0)).join(', ')}`);
    const latencies = [...inOrder].sort((a, b) => a - b);
    console.log(`100,000 jobs${name === 'huge' ? '' : ', a new text each time'}: "Actualizar" click → list shown, ms`);
    console.log(
      latencies.length
        ? `  median ${ms(quantile(latencies, 0.5))}  p90 ${ms(quantile(latencies, 0.9))}  max ${ms(latencies.at(-1))}`
        : '  no row drawn within 3 min',
    );
    console.log(
      `  first row after ${ms(toFirstRow)} ms, rows in the document ${rows}, renderer peak ${(peakKiB / 1024).toFixed(0)} MiB`,
    );
    if (statusRead)
      console.log(
        `  while clicking (${statusRead.seconds.toFixed(0)} s): ${statusRead.read} of ${statusRead.asked} status requests read whole`,
      );
  }
  if (cases.includes('unchanged')) {
    console.log('unchanged refresh: main-thread ms per refresh (task / script / layout)');
    for (const n of [2_000, 100_000]) {
      const r = await unchanged(n);
      console.log(
        `  ${String(n).padEnd(8)} ${r.task.toFixed(1)} / ${r.script.toFixed(1)} / ${r.layout.toFixed(1)}  over ${r.refreshes} refreshes`,
      );
    }
  }
} finally {
  server.child.kill('SIGKILL');
}
