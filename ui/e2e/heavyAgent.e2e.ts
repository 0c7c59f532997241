// The page against an agent that is slow or answers huge bodies: the
// operator's own actions still reach it, and the page stays usable.
import type { Page } from 'playwright-core';
import { performance } from 'node:perf_hooks';
import { describe, expect, it } from 'vitest';
import { browserTests, hydrated, openPage, shellCalls, type Browser, until } from './harness';
import { armListAfterClick, clickAnswered } from './clickAnswer.mjs';
import { installRenderCounter } from './renderCounter';
import { startStandInAgent } from './standInAgent.mjs';

type StandIn = Awaited<ReturnType<typeof startStandInAgent>>;

let agent: StandIn | undefined;
let browser: Browser | undefined;
const server = browserTests(
  () => ({ browser, agent }),
  () => (browser = agent = undefined),
);

const STATUS = 'GET /api/status';
const CLICKS = 8;

const job = (i: number, extra: object = {}) => ({
  at: new Date(Date.UTC(2026, 0, 1, 12, 0, i % 60)).toISOString(),
  role: i % 2 ? 'cocina' : 'caja',
  queue: `Caja_${i}`,
  result: i % 5 ? 'OK' : 'ERROR',
  error: i % 5 ? null : 'Impresora sin papel',
  ...extra,
});
const statusWith = (jobs: unknown[]) => ({
  phase: 'CONNECTED',
  detail: null,
  lastSeen: new Date().toISOString(),
  printerCount: 1,
  recentJobs: jobs,
});

async function ready(before?: (page: Page) => Promise<unknown>) {
  browser = await openPage(server.origin, agent!.port);
  const page = browser.page;
  await before?.(page);
  await page.goto(server.origin + '/');
  await hydrated(page);
  await page.getByRole('heading', { level: 1, name: 'Orvel Agent' }).waitFor();
  return page;
}

const jobRows = (page: Page) => page.locator('tbody tr.border-t');
const scroller = (page: Page) => page.locator('section div.overflow-auto');
const printerOptions = (page: Page) => page.locator('select:not([aria-label]) option');

type Action = {
  name: string;
  route: string;
  act: (page: Page) => Promise<void>;
  // What the operator sees once the agent has answered, where the click shows something.
  shown?: (page: Page) => Promise<void>;
};

const actions: Action[] = [
  {
    name: 'Imprimir página de prueba',
    route: 'POST /api/test-print',
    act: (page) => page.getByRole('button', { name: 'Imprimir página de prueba' }).click(),
    shown: (page) => page.getByText('Página de prueba enviada').waitFor(),
  },
  {
    name: 'Actualizar',
    route: 'GET /api/printers',
    act: async (page) => {
      agent!.set('GET /api/printers', { json: [{ name: 'Caja' }, { name: 'Cocina_nueva' }] });
      await page.getByRole('button', { name: 'Actualizar' }).click();
    },
    shown: (page) => until('the new list', async () => (await printerOptions(page).count()) === 2),
  },
  {
    name: 'a pairing step',
    route: 'POST /api/pair',
    act: async (page) => {
      await page.getByRole('button', { name: 'Volver a poner API key o código' }).click();
      await page.getByText('API key', { exact: true }).click();
      await page.getByPlaceholder('API key').fill('orvel-key-123');
      await page.getByRole('button', { name: 'Guardar' }).click();
    },
  },
  {
    name: 'Abrir carpeta de logs',
    route: 'GET /api/paths',
    act: (page) => page.getByRole('button', { name: 'Abrir carpeta de logs' }).click(),
    shown: (page) =>
      until('open_folder', async () =>
        (await shellCalls(page, 'open_folder')).some((c) => c.args.path === '/var/log/orvel'),
      ),
  },
  {
    name: 'Copiar diagnóstico',
    route: 'GET /api/diagnostics',
    act: (page) => page.getByRole('button', { name: 'Copiar diagnóstico' }).click(),
    shown: (page) =>
      until(
        'the clipboard',
        async () => (await page.evaluate(() => navigator.clipboard.readText())) === 'diagnóstico del agente',
      ),
  },
];

describe('an agent whose status answers are slow', () => {
  // Headers at once and the body 30 s later: each status request keeps a
  // connection of its own. Headers that never come: Chromium's cache queues
  // the requests behind the first one.
  const cases = [
    ...actions.map(
      (action) => [action.name, 'a body after 30 s', { delayMs: 30_000, headersFirst: true }, action] as const,
    ),
    ...[actions[0], actions[4]].map(
      (action) => [action.name, 'no answer at all', { delayMs: Infinity }, action] as const,
    ),
  ];

  it.each(cases)('"%s" reaches the agent at once while the status requests get %s', async (_, __, slow, action) => {
    agent = await startStandInAgent();
    const page = await ready();
    await page.getByText('CONNECTED').first().waitFor();
    await until('the printer list', async () => (await printerOptions(page).count()) === 1);

    agent.set(STATUS, { json: statusWith([]), ...slow });
    // Long enough for a refresh every 1.5 s to have used every connection to the agent.
    const slowFrom = agent.count(STATUS);
    await until('slow refreshes', () => agent!.count(STATUS) >= slowFrom + 2);
    await page.waitForTimeout(10_000);
    expect(agent.waiting(STATUS)).toBeGreaterThanOrEqual(1);
    expect(agent.mostWaiting(STATUS)).toBeLessThanOrEqual(2);

    const before = agent.count(action.route);
    const clickedAt = performance.now();
    await action.act(page);
    await until(`${action.route} at the agent`, () => agent!.count(action.route) > before, 30_000);
    const tookMs = agent.arrivals(action.route).at(-1)! - clickedAt;
    expect(tookMs).toBeLessThan(10_000);
    // The slow answers were still outstanding: the click did not wait for them.
    expect(agent.waiting(STATUS)).toBeGreaterThanOrEqual(1);
    await action.shown?.(page);
    // The pairing form's own wait for "CONNECTED" asks for one status at a time, besides the refresh's two.
    expect(agent.mostWaiting(STATUS)).toBeLessThanOrEqual(action.route === 'POST /api/pair' ? 3 : 2);
    expect(agent.mostWaiting('GET /api/printers')).toBeLessThanOrEqual(2);
  });
});

describe('a huge status', () => {
  // Every error padded: the body is some 50 MB.
  const padded = Array.from({ length: 100_000 }, (_, i) =>
    job(i, { error: `Impresora sin papel ${'·'.repeat(240)} ${i}` }),
  );
  const bodies = [
    ['100,000 jobs', Array.from({ length: 100_000 }, (_, i) => job(i))],
    ['a 50 MB body', padded],
  ] as const;

  it.each(bodies)(
    '%s: every click is answered, few rows are drawn and every job can be scrolled to',
    async (_, jobs) => {
      agent = await startStandInAgent();
      agent.set(STATUS, { json: statusWith(jobs) });
      const page = await ready();
      await jobRows(page).first().waitFor();
      await until('the printer list', async () => (await printerOptions(page).count()) === 1);

      // Several clicks, so that one falling on a bad moment of the refresh is
      // seen. Every list answered has a name of its own: the list the click
      // brought is told from one a periodic reload brought just before it.
      agent.set('GET /api/printers', { each: (k) => [{ name: 'Caja' }, { name: `Recuperada_${k}` }] });
      for (let click = 0; click < CLICKS; click++) {
        await armListAfterClick(page);
        await page.getByRole('button', { name: 'Actualizar' }).click({ timeout: 10_000 });
        await clickAnswered(page, 10_000);
        await page.waitForTimeout(300);
      }
      expect(await printerOptions(page).count()).toBe(2);
      // Only the rows near the view are in the document.
      expect(await jobRows(page).count()).toBeLessThan(200);

      // Page by page from the top, the rows seen join up with no job missing.
      const seen = new Set<number>();
      const visibleJobs = () =>
        scroller(page).evaluate((box) => {
          const outer = box.getBoundingClientRect();
          return [...box.querySelectorAll('tbody tr.border-t')]
            .filter((row) => {
              const r = row.getBoundingClientRect();
              return r.top >= outer.top - 0.5 && r.bottom <= outer.bottom + 0.5;
            })
            .map((row) => Number(/Caja_(\d+)/.exec(row.children[2].textContent ?? '')?.[1]));
        });
      for (let step = 0; step < 10; step++) {
        for (const i of await visibleJobs()) seen.add(i);
        await scroller(page).evaluate((box) => box.scrollBy(0, box.clientHeight - 40));
        await page.waitForTimeout(50);
      }
      const firstPages = [...seen].sort((a, b) => a - b);
      expect(firstPages[0]).toBe(0);
      expect(firstPages).toEqual(firstPages.map((_, i) => i));
      expect(firstPages.length).toBeGreaterThan(30);

      // The middle and the very end are reached as well.
      for (const [fraction, wanted] of [
        [0.5, 50_000],
        [1, 99_999],
      ] as const) {
        await scroller(page).evaluate(
          (box, f) => (box.scrollTop = f * (box.scrollHeight - box.clientHeight)),
          fraction,
        );
        await until(
          `job ${wanted} near the view`,
          async () => {
            const around = await visibleJobs();
            return around.some((i) => Math.abs(i - wanted) < 40);
          },
          10_000,
        );
      }
      await until('the last job in view', async () => (await visibleJobs()).includes(99_999), 10_000);
      // A page that reads 50 MB every few seconds answers everything late on a loaded machine.
    },
    400_000,
  );

  it('100,000 jobs: a refresh that brings the same jobs draws no row', async () => {
    agent = await startStandInAgent();
    agent.set(STATUS, { json: statusWith(Array.from({ length: 100_000 }, (_, i) => job(i))) });
    const page = await ready((p) => p.addInitScript(installRenderCounter));
    await jobRows(page).first().waitFor();
    expect(await page.evaluate(() => window.__rowRenders.count)).toBeGreaterThan(0);
    await page.evaluate(() => (window.__rowRenders.count = 0));
    const before = agent.count(STATUS);
    await until('three more refreshes', () => agent!.count(STATUS) >= before + 3);
    // The third may still be on its way: wait for its answer to be drawn.
    await until('the answers', () => agent!.waiting(STATUS) === 0);
    await page.waitForTimeout(500);
    expect(await page.evaluate(() => window.__rowRenders.count)).toBe(0);
  });
});

describe('long text in a job row', () => {
  it('10,000 characters without a space are cut to the cell, the full text in the tooltip', async () => {
    const long = (c: string) => c.repeat(10_000);
    agent = await startStandInAgent();
    agent.set(STATUS, {
      json: statusWith([
        job(0),
        job(1, { role: long('R'), queue: long('Q'), result: long('X'), error: long('E') }),
        job(2),
      ]),
    });
    const page = await ready();
    await until('three rows', async () => (await jobRows(page).count()) === 3);
    const heights = await jobRows(page).evaluateAll((rows) => rows.map((r) => r.getBoundingClientRect().height));
    expect(heights[1]).toBeLessThanOrEqual(heights[0] + 1);

    const cells = jobRows(page).nth(1).locator('td');
    const card = (await page.locator('section', { hasText: 'Registro y cola de impresiones' }).boundingBox())!;
    for (const [i, text] of [
      [1, long('R')],
      [2, long('Q')],
      [4, long('E')],
    ] as const) {
      expect(await cells.nth(i).getAttribute('title')).toBe(text);
    }
    const badge = cells.nth(3).locator('[title]');
    expect(await badge.getAttribute('title')).toBe(long('X'));
    expect(await badge.textContent()).toBe(long('X'));
    for (let i = 0; i < 5; i++) {
      const box = (await cells.nth(i).boundingBox())!;
      expect(box.x + box.width, `cell ${i}`).toBeLessThanOrEqual(card.x + card.width + 0.5);
      expect(box.height, `cell ${i}`).toBeLessThanOrEqual(heights[0] + 1);
    }
    const badgeBox = (await badge.boundingBox())!;
    const cellBox = (await cells.nth(3).boundingBox())!;
    expect(badgeBox.x + badgeBox.width).toBeLessThanOrEqual(cellBox.x + cellBox.width + 0.5);
  });
});
