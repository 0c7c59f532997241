import type { Locator, Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { startSteeredAgent, type Route, type SetAnswer, type SteeredAgent } from './answers';
import { browserTests, hydrated, openPage, screenshot, type Browser } from './harness';

let agent: SteeredAgent | undefined;
let browser: Browser | undefined;
const server = browserTests(
  () => ({ browser, agent }),
  () => (browser = agent = undefined),
);

// One word of 10,000 characters: nothing to break it at but the box's edge.
const WORD = 'W'.repeat(10_000);
const HEIGHT = 768;

const status = (extra: object) => ({
  phase: 'CONNECTED',
  detail: null,
  lastSeen: new Date().toISOString(),
  printerCount: 3,
  recentJobs: [{ at: '2026-01-01T12:00:00Z', role: 'caja', queue: 'Caja_1', result: 'OK', error: null }],
  ...extra,
});

// Where the dashboard's parts stand, in CSS pixels.
const layout = (page: Page) =>
  page.evaluate(() => {
    const card = (title: string) =>
      [...document.querySelectorAll('section')].find((s) => s.querySelector('h2')?.textContent === title)!;
    const box = (el: Element) => el.getBoundingClientRect();
    const footer = [...document.querySelectorAll('button')].find((b) => b.textContent === 'Copiar diagnóstico')!;
    const main = document.querySelector('main')!;
    return {
      connection: box(card('Conexión')).height,
      printers: box(card('Impresoras conectadas')).height,
      jobLogTop: box(card('Registro y cola de impresiones')).top,
      jobLogHeight: box(card('Registro y cola de impresiones')).height,
      footerTop: box(footer).top,
      footerBottom: box(footer).bottom,
      mainScrollsBy: main.scrollHeight - main.clientHeight,
      pageWiderBy: document.documentElement.scrollWidth - document.documentElement.clientWidth,
    };
  });

type Case = {
  answers: Partial<Record<Route, SetAnswer>>;
  // The element that holds the long text, and what brings it on screen.
  holder: (page: Page) => Locator;
  show?: (page: Page) => Promise<void>;
  card: string;
  maxHeight: number;
};

const printTest = (page: Page) => page.getByRole('button', { name: 'Imprimir página de prueba' }).click();
const message = (page: Page) => page.locator('section p.text-sm.mt-2');

const cases: Array<[string, Case]> = [
  [
    'the detail of the status',
    {
      answers: { 'GET /api/status': { json: status({ detail: WORD }) } },
      holder: (p) => p.locator('dd span').first(),
      card: 'Conexión',
      maxHeight: 80,
    },
  ],
  [
    'the phase of the status',
    {
      answers: { 'GET /api/status': { json: status({ phase: WORD }) } },
      holder: (p) => p.locator('dd span').first(),
      card: 'Conexión',
      maxHeight: 80,
    },
  ],
  [
    'a printer name',
    {
      answers: { 'GET /api/printers': { json: [{ name: WORD }, { name: 'Caja' }] } },
      holder: (p) => p.locator('section select'),
      show: (p) =>
        p
          .locator('section select')
          .selectOption(WORD)
          .then(() => undefined),
      card: 'Impresoras conectadas',
      maxHeight: 60,
    },
  ],
  [
    'the answer to a test print',
    {
      answers: { 'POST /api/test-print': { json: { message: WORD } } },
      holder: message,
      show: printTest,
      card: 'Impresoras conectadas',
      maxHeight: 100,
    },
  ],
  [
    'the refusal of a test print',
    {
      answers: { 'POST /api/test-print': { status: 404, json: { error: WORD } } },
      holder: message,
      show: printTest,
      card: 'Impresoras conectadas',
      maxHeight: 100,
    },
  ],
];

describe('a text of 10,000 characters without a space', () => {
  it.each(cases)('in %s is cut to its box; the cards, job log and footer keep their places', async (name, c) => {
    agent = await startSteeredAgent();
    browser = await openPage(server.origin, agent.port);
    const page = browser.page;
    await page.goto(server.origin + '/');
    await hydrated(page);
    await page.getByText('CONNECTED').first().waitFor();
    await page.waitForFunction(() => document.querySelectorAll('section select option').length > 0);
    const before = await layout(page);

    for (const [route, answer] of Object.entries(c.answers)) agent.answer(route as Route, answer);
    await c.show?.(page);
    const holder = c.holder(page);
    // The long text has arrived once the holder or its title carries it.
    await page.waitForFunction(
      ({ n }) =>
        [...document.querySelectorAll('section *')].some(
          (e) => (e.textContent?.length ?? 0) >= n && e.children.length === 0,
        ),
      { n: WORD.length },
      { timeout: 30_000 },
    );
    await page.waitForTimeout(200);
    const after = await layout(page);
    await screenshot(page, `long-text-${name.replaceAll(' ', '-')}`);
    const figures = JSON.stringify({ before, after });

    const box = (await holder.boundingBox())!;
    const cardOf = page.locator('section', { has: page.getByRole('heading', { level: 2, name: c.card }) });
    const card = (await cardOf.boundingBox())!;
    expect(box.height, figures).toBeLessThanOrEqual(c.maxHeight);
    expect(box.x + box.width, figures).toBeLessThanOrEqual(card.x + card.width + 1);
    // Nor does the text run out of its box or of its card sideways.
    const overflow = (el: Element) => el.scrollWidth - el.clientWidth;
    expect(await holder.evaluate(overflow), figures).toBeLessThanOrEqual(1);
    expect(await cardOf.evaluate(overflow), figures).toBeLessThanOrEqual(1);
    // The whole text stays at hand, in the title.
    expect(await holder.getAttribute('title')).toBe(WORD);

    expect(after.connection, figures).toBeLessThanOrEqual(320);
    expect(after.printers, figures).toBeLessThanOrEqual(320);
    expect(after.pageWiderBy, figures).toBe(0);
    expect(after.mainScrollsBy, figures).toBe(0);
    // The footer stays where it was, inside the window; the job log keeps most of its room.
    expect(after.footerBottom, figures).toBeLessThanOrEqual(HEIGHT);
    expect(Math.abs(after.footerTop - before.footerTop), figures).toBeLessThanOrEqual(1);
    expect(after.jobLogTop - before.jobLogTop, figures).toBeLessThanOrEqual(60);
    expect(after.jobLogHeight, figures).toBeGreaterThanOrEqual(150);
  });

  it('in every option of the printer list, each option carries its whole name', async () => {
    agent = await startSteeredAgent();
    agent.answer('GET /api/printers', { json: [{ name: WORD }, { name: 'Caja' }] });
    browser = await openPage(server.origin, agent.port);
    const page = browser.page;
    await page.goto(server.origin + '/');
    await hydrated(page);
    await page.waitForFunction(() => document.querySelectorAll('section select option').length === 2);
    const titles = await page
      .locator('section select option')
      .evaluateAll((os) => os.map((o) => o.getAttribute('title')));
    expect(titles).toEqual([WORD, 'Caja']);
  });
});
