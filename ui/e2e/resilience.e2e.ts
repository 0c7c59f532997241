import type { Locator, Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { startSteeredAgent, type SetAnswer, type SteeredAgent } from './answers';
import { browserTests, hydrated, openPage, screenshot, type Browser, until } from './harness';
import { installRenderCounter } from './renderCounter';

let agent: SteeredAgent | undefined;
let browser: Browser | undefined;
const server = browserTests(
  () => ({ browser, agent }),
  () => (browser = agent = undefined),
);

async function ready(
  options: { env?: Record<string, string>; size?: [number, number]; before?: (page: Page) => Promise<void> } = {},
) {
  const steered = await startSteeredAgent(options.env);
  agent = steered;
  browser = await openPage(server.origin, steered.port);
  const page = browser.page;
  if (options.size) await page.setViewportSize({ width: options.size[0], height: options.size[1] });
  await options.before?.(page);
  await page.goto(server.origin + '/');
  await hydrated(page);
  await page.getByRole('heading', { level: 1, name: 'Orvel Agent' }).waitFor();
  return { page, agent: steered };
}

const jobRows = (page: Page) => page.locator('tbody tr.border-t');
const stateBadge = (page: Page) => page.locator('dd').first();
const options = (page: Page) => page.locator('select:not([aria-label]) option');

const job = (i: number, extra: object = {}) => ({
  at: new Date(Date.UTC(2026, 0, 1, 12, 0, i % 60)).toISOString(),
  role: 'caja',
  queue: `Caja_${i}`,
  result: 'OK',
  error: null,
  ...extra,
});
const statusWith = (jobs: unknown[], extra: object = {}) => ({
  phase: 'CONNECTED',
  detail: null,
  lastSeen: new Date().toISOString(),
  printerCount: 3,
  recentJobs: jobs,
  ...extra,
});

describe('an answer of the wrong shape', () => {
  const badStatus: Array<[string, SetAnswer]> = [
    ['null', { json: null }],
    ['a list', { json: [] }],
    ['a text body', { text: '<html>no es JSON</html>' }],
    ['a number as phase', { json: statusWith([], { phase: 1 }) }],
    ['recentJobs that is not a list', { json: statusWith([], { recentJobs: { 0: job(0) } }) }],
    ['a job that is null', { json: statusWith([job(0), null]) }],
    ['a role that is not text', { json: statusWith([job(0, { role: 5 })]) }],
    ['a result that is not text', { json: statusWith([job(0, { result: { ok: true } })]) }],
    ['printerCount an object', { json: statusWith([], { printerCount: { n: 3 } }) }],
  ];

  it.each(badStatus)(
    'status %s: the cards keep the last status, the refresh goes on and the next good one shows',
    async (_, bad) => {
      const { page, agent } = await ready();
      await until('the first status', async () => (await jobRows(page).count()) === 3);

      const before = agent.count('GET /api/status');
      agent.answer('GET /api/status', bad);
      await until('two refreshes answered wrongly', () => agent.count('GET /api/status') >= before + 3);
      expect(await stateBadge(page).textContent()).toBe('CONNECTED');
      expect(await jobRows(page).count()).toBe(3);
      expect(await options(page).count()).toBe(3);

      agent.answer('GET /api/status', { json: statusWith([job(1)], { detail: 'De vuelta' }) });
      await page.getByText('De vuelta').waitFor();
      expect(await jobRows(page).count()).toBe(1);
    },
  );

  const badPrinters: Array<[string, SetAnswer]> = [
    ['null', { json: null }],
    ['an object', { json: { name: 'Caja' } }],
    ['a name that is not text', { json: [{ name: 3 }] }],
    ['a text body', { text: 'Caja_TM-T20III' }],
  ];

  it.each(badPrinters)(
    'printer list %s: the list stays, "Actualizar" tries again and brings the next good one',
    async (_, bad) => {
      const { page, agent } = await ready();
      await until('the first list', async () => (await options(page).count()) === 3);

      agent.answer('GET /api/printers', bad);
      const refresh = page.getByRole('button', { name: 'Actualizar' });
      for (let i = 0; i < 2; i++) {
        const before = agent.count('GET /api/printers');
        await refresh.click();
        await until('a list load', () => agent.count('GET /api/printers') > before);
      }
      const status = agent.count('GET /api/status');
      await until('the status refresh going on', () => agent.count('GET /api/status') >= status + 2);
      expect(await options(page).count()).toBe(3);

      agent.answer('GET /api/printers', { json: [{ name: 'Recuperada' }] });
      await refresh.click();
      await until('the good list', async () => (await options(page).allTextContents()).join() === 'Recuperada');
    },
  );

  it('a test print answered 200 null shows a clear message', async () => {
    const { page, agent } = await ready();
    await until('the first list', async () => (await options(page).count()) === 3);
    agent.answer('POST /api/test-print', { json: null });
    await page.getByRole('button', { name: 'Imprimir página de prueba' }).click();
    await page.locator('p.text-sm.mt-2', { hasText: 'Respuesta inesperada del agente' }).waitFor();
  });
});

describe('window sizes', () => {
  const longName = 'Cocina_Principal_Segundo_Piso_EPSON_TM-U220_Receipt_'.repeat(2);
  const longResult = 'PRINTER_ERROR_OFFLINE_'.repeat(5);
  const detail = 'Sin respuesta del servidor central, reintentando la conexión cada 30 segundos. '.repeat(3);
  const jobs = Array.from({ length: 20 }, (_, i) =>
    job(
      i,
      i === 2 ? { queue: longName, result: longResult, error: 'Impresora sin papel ni conexión con el servidor' } : {},
    ),
  );

  const inside = (inner: { x: number; width: number }, outer: { x: number; width: number }) =>
    inner.x >= outer.x - 0.5 && inner.x + inner.width <= outer.x + outer.width + 0.5;
  const box = async (l: Locator) => (await l.boundingBox())!;
  // Brought into view the way an operator scrolls to it: all of it on screen.
  async function reachable(page: Page, l: Locator) {
    await l.scrollIntoViewIfNeeded();
    const b = await box(l);
    const { height } = page.viewportSize()!;
    return b.y >= -0.5 && b.y + b.height <= height + 0.5;
  }

  it.each([
    [640, 560],
    [720, 768],
  ])('at %i × %i every card, two job rows and the dialog can be read', async (width, height) => {
    const { page, agent } = await ready({ size: [width, height] });
    agent.answer('GET /api/status', { json: statusWith(jobs, { phase: 'RETRYING', detail }) });
    await until('the long status', async () => (await jobRows(page).count()) === 20);

    const section = (title: string) =>
      page.locator('section', { has: page.getByRole('heading', { level: 2, name: title }) });
    const jobLog = section('Registro y cola de impresiones');
    for (const title of ['Conexión', 'Impresoras conectadas', 'Registro y cola de impresiones']) {
      expect(await reachable(page, section(title)), title).toBe(true);
    }
    for (const name of ['Abrir carpeta de logs', 'Copiar diagnóstico']) {
      expect(await reachable(page, page.getByRole('button', { name })), name).toBe(true);
    }
    // The job log ends above the footer: its title never runs under the buttons.
    const footer = await box(page.getByRole('button', { name: 'Abrir carpeta de logs' }));
    await jobLog.scrollIntoViewIfNeeded();
    expect((await box(jobLog)).y + (await box(jobLog)).height).toBeLessThanOrEqual(footer.y + 0.5);

    // Two rows in full sight inside the table's scrolling box (the third is the long one).
    const scroller = await box(jobLog.locator('div.overflow-auto'));
    for (const i of [0, 1]) {
      const row = await box(jobRows(page).nth(i));
      expect(row.y + row.height, `row ${i}`).toBeLessThanOrEqual(scroller.y + scroller.height + 0.5);
    }
    // Long names and badges stay inside their card; the full name is the tooltip.
    const card = await box(jobLog);
    for (const header of ['Estado', 'Error']) {
      expect(inside(await box(page.getByRole('columnheader', { name: header })), card), header).toBe(true);
    }
    const long = jobRows(page).nth(2).locator('td');
    expect(await long.nth(2).getAttribute('title')).toBe(longName);
    // A badge keeps its text inside itself (the job row's is cut to one line), and stays inside its cell and card.
    const fits = (l: Locator) => l.evaluate((el) => el.scrollWidth <= el.clientWidth);
    for (const [badge, cell] of [
      [long.nth(3).locator('span').first(), long.nth(3)],
      [stateBadge(page).locator('span').first(), section('Conexión')],
    ]) {
      expect(await fits(badge)).toBe(true);
      expect(inside(await box(badge), await box(cell))).toBe(true);
    }
    await page.evaluate(() => document.querySelector('main')!.scrollTo(0, 0));
    await screenshot(page, `dashboard-${width}x${height}`);

    // The dialog at its tallest: local server with its hint, the code card open and the agent's refusal.
    await page.getByRole('button', { name: 'Volver a poner API key o código' }).click();
    const dialog = page.getByRole('dialog', { name: 'Emparejar este agente' });
    await dialog.waitFor();
    await page.getByRole('combobox', { name: 'Servidor' }).selectOption('local');
    await page.getByText('Código de emparejamiento').click();
    await page.getByPlaceholder('Código de 10 caracteres').fill('abc');
    await page.getByRole('button', { name: 'Emparejar' }).click();
    const refusal = dialog.locator('p.text-red-700');
    await refusal.waitFor();
    const panel = await box(dialog);
    expect(panel.y).toBeGreaterThanOrEqual(0);
    expect(panel.y + panel.height).toBeLessThanOrEqual(height);
    for (const part of [
      dialog.getByRole('heading', { level: 3 }),
      dialog.getByRole('button', { name: 'Cerrar' }),
      dialog.getByRole('button', { name: 'Cancelar' }),
      dialog.getByRole('button', { name: 'Emparejar' }),
      refusal,
    ]) {
      expect(await reachable(page, part)).toBe(true);
    }
    await screenshot(page, `dialog-${width}x${height}`);
  });
});

describe('the pairing dialog', () => {
  it('takes the focus, closes with Escape when it may be closed and gives the focus back', async () => {
    const { page } = await ready();
    const reopen = page.getByRole('button', { name: 'Volver a poner API key o código' });
    await reopen.click();
    const dialog = page.getByRole('dialog', { name: 'Emparejar este agente' });
    await dialog.waitFor();
    expect(await dialog.getAttribute('aria-modal')).toBe('true');
    expect(await dialog.evaluate((el) => el === document.activeElement)).toBe(true);
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    expect(await reopen.evaluate((el) => el === document.activeElement)).toBe(true);
  });

  it('forced while unpaired, Escape leaves it open; a pasted code with blanks around it pairs', async () => {
    const { page } = await ready({ env: { DEV_AGENT_PHASE: 'UNPAIRED' } });
    const dialog = page.getByRole('dialog', { name: 'Emparejar este agente' });
    await dialog.waitFor();
    await page.keyboard.press('Escape');
    await page.waitForTimeout(300);
    expect(await dialog.isVisible()).toBe(true);

    await page.getByText('Código de emparejamiento').click();
    const code = page.getByPlaceholder('Código de 10 caracteres');
    await page.evaluate(() => navigator.clipboard.writeText('  ab12cd34ef \n'));
    await code.focus();
    await page.keyboard.press('Control+V');
    // A one-line input drops the line feed; the 10 characters are all there.
    expect((await code.inputValue()).trim()).toBe('ab12cd34ef');
    await page.getByRole('button', { name: 'Emparejar' }).click();
    await dialog.waitFor({ state: 'detached' });
    await page.getByText('CONNECTED').first().waitFor();
  });
});

describe('a long job list', () => {
  it('500 jobs: a refresh that brings the same jobs draws no row, a changed job draws its row only', async () => {
    const jobs = Array.from({ length: 500 }, (_, i) => job(i));
    const steered = await startSteeredAgent();
    agent = steered;
    steered.answer('GET /api/status', { json: statusWith(jobs) });
    browser = await openPage(server.origin, steered.port);
    const page = browser.page;
    await page.addInitScript(installRenderCounter);
    await page.goto(server.origin + '/');
    // Only the rows near the view are drawn.
    await jobRows(page).first().waitFor();
    const inDocument = await jobRows(page).count();
    expect(inDocument).toBeLessThan(500);

    const drawn = () => page.evaluate(() => window.__rowRenders.count);
    expect(await drawn()).toBeGreaterThanOrEqual(inDocument);
    await page.evaluate(() => (window.__rowRenders.count = 0));
    const before = steered.count('GET /api/status');
    await until('three more refreshes', () => steered.count('GET /api/status') >= before + 3);
    expect(await drawn()).toBe(0);

    steered.answer('GET /api/status', { json: statusWith([job(0, { result: 'ERROR' }), ...jobs.slice(1)]) });
    await page.locator('tbody tr.border-t').first().getByText('ERROR').waitFor();
    const after = steered.count('GET /api/status');
    await until('two more refreshes', () => steered.count('GET /api/status') >= after + 2);
    expect(await drawn()).toBe(1);
  });
});
