import type { Page } from 'playwright-core';
import { describe, expect, it, vi } from 'vitest';
import {
  browserTests,
  fireAgentCrashed,
  hydrated,
  openPage,
  screenshot,
  setShellPort,
  shellCalls,
  startAgent,
  type Agent,
  type Browser,
} from './harness';

const STARTING = 'Iniciando Orvel Agent…';
const SLOW = 'Iniciando Orvel Agent… está tardando más de lo normal, la primera vez puede tomar hasta un minuto.';

let agent: Agent | undefined;
let browser: Browser | undefined;
const server = browserTests(
  () => ({ browser, agent }),
  () => (browser = agent = undefined),
);

async function open(port: number) {
  browser = await openPage(server.origin, port);
  const response = await browser.page.goto(server.origin + '/');
  await hydrated(browser.page);
  return { page: browser.page, response: response! };
}

const mainText = (page: Page) => page.locator('main').first().textContent();
const dashboard = (page: Page) => page.getByRole('heading', { level: 1, name: 'Orvel Agent' });

describe('start-up', () => {
  it('shows the starting screen before any script runs', async () => {
    browser = await openPage(server.origin, 0, { javaScript: false });
    const page = browser.page;
    await page.goto(server.origin + '/');
    expect(await page.title()).toBe('Orvel Agent');
    const main = page.locator('main');
    expect(await main.textContent()).toBe(STARTING);
    const style = await main.evaluate((el) => {
      const s = getComputedStyle(el);
      return { padding: s.padding, color: s.color, background: getComputedStyle(document.body).backgroundColor };
    });
    expect(style).toEqual({ padding: '16px', color: 'oklch(0.5 0 0)', background: 'oklch(0.985 0 0)' });
  });

  it('goes from the starting text to the dashboard once the shell reports a port', async () => {
    agent = await startAgent();
    const { page, response } = await open(0);
    expect(response.headers()['content-security-policy']).toMatch(/script-src 'self'( 'sha256-[^']+'){5}/);
    await page.getByText(STARTING).waitFor();
    await screenshot(page, 'starting');
    expect(await shellCalls(page, 'plugin:event|listen')).toEqual([
      { id: expect.any(Number), cmd: 'plugin:event|listen', args: { event: 'agent-crashed' } },
    ]);

    await setShellPort(page, agent.port);
    await dashboard(page).waitFor();
    await page.getByText('CONNECTED').first().waitFor();
    expect(agent.requestLog()).toContain(`GET /api/status ${server.origin}`);
    await screenshot(page, 'dashboard');
  });

  it('adds the slow notice after 5 s', async () => {
    agent = await startAgent();
    browser = await openPage(server.origin, 0);
    const page = browser.page;
    // The page's clock stands still from here on, moved only by runFor.
    const start = Date.now();
    await page.clock.install({ time: start });
    await page.clock.pauseAt(start + 1_000);
    await page.goto(server.origin + '/');
    await hydrated(page);
    await page.clock.runFor(4_900);
    expect(await mainText(page)).toBe(STARTING);
    await page.clock.runFor(200);
    await page.getByText(SLOW).waitFor();
    await screenshot(page, 'slow');

    await setShellPort(page, agent.port);
    await page.clock.runFor(400);
    await dashboard(page).waitFor();
  });

  it('shows the failure screen on "agent-crashed" and starts again with "Reintentar"', async () => {
    agent = await startAgent();
    const { page } = await open(0);
    await page.getByText(STARTING).waitFor();
    await fireAgentCrashed(page);
    await page.getByText('El agente no pudo iniciar.').waitFor();
    await screenshot(page, 'failed');

    await page.getByRole('button', { name: 'Reintentar' }).click();
    await page.getByText(STARTING).waitFor();
    expect(await shellCalls(page, 'restart_agent')).toHaveLength(1);
    await setShellPort(page, agent.port);
    await dashboard(page).waitFor();
    expect(await shellCalls(page, 'plugin:event|unlisten')).toHaveLength(1);

    await fireAgentCrashed(page);
    await page.waitForTimeout(300);
    expect(await dashboard(page).isVisible()).toBe(true);
  });
});

describe('dashboard', () => {
  async function ready(env: Record<string, string> = {}) {
    agent = await startAgent(env);
    const { page } = await open(agent.port);
    await dashboard(page).waitFor();
    return page;
  }

  it('forces the pairing dialog while unpaired; it goes once the phase leaves "UNPAIRED"', async () => {
    const page = await ready({ DEV_AGENT_PHASE: 'UNPAIRED' });
    const title = page.getByRole('heading', { level: 3, name: 'Emparejar este agente' });
    await title.waitFor();
    expect(await page.getByRole('button', { name: 'Cerrar' }).count()).toBe(0);
    expect(await page.getByRole('button', { name: 'Volver a poner API key o código' }).count()).toBe(0);
    await page.mouse.click(5, 5); // beside the panel
    expect(await title.isVisible()).toBe(true);

    await page.getByText('Código de emparejamiento').click();
    expect(await page.getByRole('button', { name: 'Cancelar' }).count()).toBe(0);
    await page.getByPlaceholder('Código de 10 caracteres').fill('ab12cd34ef');
    await screenshot(page, 'pairing-forced');
    await page.getByRole('button', { name: 'Emparejar' }).click();
    await title.waitFor({ state: 'detached' });
    await page.getByText('CONNECTED').first().waitFor();

    const log = agent!.requestLog();
    expect(log).toContain(`OPTIONS /api/pair ${server.origin}`);
    expect(log).toContain(`POST /api/pair ${server.origin}`);
  });

  it('re-pairs with an API key from the connection card', async () => {
    const page = await ready();
    await page.getByText('CONNECTED').first().waitFor();
    await page.getByRole('button', { name: 'Volver a poner API key o código' }).click();
    const title = page.getByRole('heading', { level: 3, name: 'Emparejar este agente' });
    await page.getByText('API key', { exact: true }).click();
    await page.getByPlaceholder('API key').fill('  orvel-key-123 ');
    await page.getByRole('button', { name: 'Guardar' }).click();
    await page.getByRole('progressbar').waitFor();
    await screenshot(page, 'pairing-progress');
    await page.getByText('Conectado correctamente').waitFor();
    await screenshot(page, 'paired');
    await title.waitFor({ state: 'detached' });
  });

  it('shows the agent refusal of a bad code in the form', async () => {
    const page = await ready({ DEV_AGENT_PHASE: 'UNPAIRED' });
    await page.getByText('Código de emparejamiento').click();
    await page.getByPlaceholder('Código de 10 caracteres').fill('abc');
    await page.getByRole('button', { name: 'Emparejar' }).click();
    const error = page.locator('p.text-red-700');
    await error.waitFor();
    expect((await error.textContent())!.length).toBeGreaterThan(0);
    expect(await page.getByRole('button', { name: 'Emparejar' }).isEnabled()).toBe(true);
  });

  it('prints a test page on the selected printer', async () => {
    const page = await ready();
    const printers = (await (await fetch(agent!.base + '/api/printers')).json()) as Array<{ name: string }>;
    const list = page.getByRole('combobox');
    await page.waitForFunction((n) => document.querySelectorAll('select option').length === n, printers.length);
    const last = printers.at(-1)!.name;
    await list.selectOption(last);
    await page.getByRole('button', { name: 'Imprimir página de prueba' }).click();
    const message = page.locator('p.text-sm.mt-2');
    await message.waitFor();
    expect((await message.textContent())!.length).toBeGreaterThan(0);
    expect(agent!.requestLog()).toContain(`POST /api/test-print ${server.origin}`);
    await screenshot(page, 'test-print');
  });

  it('opens the logs folder and copies the diagnostics', async () => {
    const page = await ready();
    const { logsDir } = (await (await fetch(agent!.base + '/api/paths')).json()) as { logsDir: string };

    await page.getByRole('button', { name: 'Abrir carpeta de logs' }).click();
    await page.waitForFunction(() => window.__shell.calls.some((c) => c.cmd === 'open_folder'));
    expect((await shellCalls(page, 'open_folder')).map((c) => c.args)).toEqual([{ path: logsDir }]);

    // Only the uptime changes from one second to the next: the copy is the
    // agent's text with an uptime between those read just before and after.
    const diagnostics = () => fetch(agent!.base + '/api/diagnostics').then((r) => r.text());
    const uptime = (text: string) => Number(/uptime: (\d+) s/.exec(text)?.[1]);
    const steady = (text: string) => text.replace(/uptime: \d+ s/, 'uptime: … s');
    const before = await diagnostics();
    await page.getByRole('button', { name: 'Copiar diagnóstico' }).click();
    // The copy lands some time after the click: read until it is there.
    const copied = await vi.waitFor(
      async () => {
        const text = await page.evaluate(() => navigator.clipboard.readText().catch(() => ''));
        if (!text) throw new Error('the clipboard is still empty');
        return text;
      },
      { timeout: 60_000, interval: 200 },
    );
    const after = await diagnostics();
    expect(steady(copied)).toBe(steady(before));
    expect(uptime(copied)).toBeGreaterThanOrEqual(uptime(before));
    expect(uptime(copied)).toBeLessThanOrEqual(uptime(after));
  });

  it('"Reiniciar servicios" restarts the agent and keeps the dashboard', async () => {
    const page = await ready();
    await page.getByRole('button', { name: 'Reiniciar servicios' }).click();
    await page.waitForFunction(() => window.__shell.calls.some((c) => c.cmd === 'restart_agent'));
    expect(await dashboard(page).isVisible()).toBe(true);
  });

  it.each([
    [720, 'side by side'],
    [639, 'stacked'],
  ])('at %i px wide the two cards stand %s', async (width, layout) => {
    const page = await ready();
    await page.setViewportSize({ width, height: 768 });
    const box = async (title: string) =>
      (await page.locator('section', { has: page.getByRole('heading', { level: 2, name: title }) }).boundingBox())!;
    const connection = await box('Conexión');
    const printers = await box('Impresoras conectadas');
    if (layout === 'side by side') {
      expect(printers.y).toBe(connection.y);
      expect(printers.x).toBeGreaterThanOrEqual(connection.x + connection.width);
    } else {
      expect(printers.x).toBe(connection.x);
      expect(printers.y).toBeGreaterThanOrEqual(connection.y + connection.height);
    }
    // the island adds no box: the layout fills the window's height
    const main = (await page.locator('main').boundingBox())!;
    expect(main.height).toBe(768);
    await screenshot(page, `dashboard-${width}`);
  });
});
