import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { startSteeredAgent, type SteeredAgent } from './answers';
import { browserTests, hydrated, openPage, screenshot, type Browser } from './harness';

let agent: SteeredAgent | undefined;
let browser: Browser | undefined;
const server = browserTests(
  () => ({ browser, agent }),
  () => (browser = agent = undefined),
);

const TITLE = 'Emparejar este agente';
const CODE = 'Código de 10 caracteres';

// forced: shown while the agent is unpaired; requested: opened by the card's button.
type Opening = 'forced' | 'requested';

async function openDialog(opening: Opening, size?: [number, number]) {
  agent = await startSteeredAgent({ DEV_AGENT_PHASE: opening === 'forced' ? 'UNPAIRED' : 'CONNECTED' });
  browser = await openPage(server.origin, agent.port);
  const page = browser.page;
  if (size) await page.setViewportSize({ width: size[0], height: size[1] });
  await page.goto(server.origin + '/');
  await hydrated(page);
  await page.getByRole('heading', { level: 1, name: 'Orvel Agent' }).waitFor();
  if (opening === 'requested') {
    await page.getByRole('button', { name: 'Volver a poner API key o código' }).click();
  }
  await page.getByRole('dialog', { name: TITLE }).waitFor();
  // The printers behind the dialog have loaded: there is something to print on.
  await page.waitForFunction(() => document.querySelectorAll('section select option').length > 0);
  return page;
}

// What has the focus: inside the dialog or not, and its name.
const focused = (page: Page) =>
  page.evaluate(() => {
    const el = document.activeElement;
    const name =
      el?.getAttribute('aria-label') || el?.getAttribute('placeholder') || el?.textContent?.trim().slice(0, 30);
    return { inDialog: !!el?.closest('[role="dialog"]'), name: `${el?.tagName}:${name}` };
  });

const tabbablesInDialog = (page: Page) =>
  page.evaluate(() =>
    [...document.querySelectorAll('[role="dialog"] :is(button, input, select):not([disabled])')].map((el) => {
      const name =
        el.getAttribute('aria-label') || el.getAttribute('placeholder') || el.textContent?.trim().slice(0, 30);
      return `${el.tagName}:${name}`;
    }),
  );

describe('the pairing dialog holds the keyboard', () => {
  it.each<[Opening, string]>([
    ['forced', 'Tab'],
    ['forced', 'Shift+Tab'],
    ['requested', 'Tab'],
    ['requested', 'Shift+Tab'],
  ])('%s: %s cycles through the dialog and never leaves it', async (opening, key) => {
    const page = await openDialog(opening);
    await page.getByText('Código de emparejamiento').click();
    const all = await tabbablesInDialog(page);
    const seen: string[] = [];
    for (let i = 0; i < 3 * all.length; i++) {
      await page.keyboard.press(key);
      const now = await focused(page);
      expect(now.inDialog, `${now.name} after ${seen.join(' → ')}`).toBe(true);
      seen.push(now.name);
    }
    // Every control of the dialog was reached, in a cycle of their number.
    expect(new Set(seen)).toEqual(new Set(all));
    expect(seen.slice(all.length, 2 * all.length)).toEqual(seen.slice(0, all.length));
  });

  it.each<Opening>(['forced', 'requested'])(
    '%s: the controls behind it can be neither focused nor pressed',
    async (opening) => {
      const page = await openDialog(opening);
      for (const name of ['Imprimir página de prueba', 'Actualizar', 'Reiniciar servicios', 'Copiar diagnóstico']) {
        const behind = page.getByRole('button', { name, includeHidden: true });
        await behind.evaluate((b) => (b as HTMLButtonElement).focus());
        expect((await focused(page)).name).not.toContain(name);
        await page.keyboard.press('Enter');
        await page.keyboard.press('Space');
      }
      await page.waitForTimeout(500);
      expect(agent!.count('POST /api/test-print')).toBe(0);
      expect(
        await page.evaluate(() =>
          window.__shell.calls.filter((c) => c.cmd !== 'get_port' && !c.cmd.startsWith('plugin:')),
        ),
      ).toEqual([]);
      expect(await page.getByRole('dialog', { name: TITLE }).isVisible()).toBe(true);
    },
  );

  it.each<[Opening, boolean]>([
    ['forced', false],
    ['requested', true],
  ])('%s: Escape closes it: %s', async (opening, closes) => {
    const page = await openDialog(opening);
    await page.keyboard.press('Escape');
    await page.waitForTimeout(300);
    expect(await page.getByRole('dialog', { name: TITLE }).count()).toBe(closes ? 0 : 1);
    if (closes) {
      // The page behind is usable again.
      await page.getByRole('button', { name: 'Imprimir página de prueba' }).click();
      await page.locator('section p.text-sm.mt-2').waitFor();
    }
  });
});

describe('at 640 × 560', () => {
  const OWN = 'El código de emparejamiento debe tener 10 caracteres';
  const LONG = 'R'.repeat(10_000);

  it.each<[string, Opening, string]>([
    ['forced', 'forced', OWN],
    ['requested', 'requested', OWN],
    ['forced, 10,000 characters without a space', 'forced', LONG],
  ])('%s: the refusal shows inside the window without scrolling', async (name, opening, text) => {
    const page = await openDialog(opening, [640, 560]);
    if (text !== OWN) agent!.answer('POST /api/pair', { status: 400, json: { error: text } });
    await page.getByText('Código de emparejamiento').click();
    await page.getByPlaceholder(CODE).fill('abc');
    await page.getByRole('button', { name: 'Emparejar' }).click();
    const refusal = page.getByText(text);
    await refusal.waitFor();
    await page.waitForTimeout(500);
    await screenshot(page, `pairing-refusal-640x560-${name.replace(/\W+/g, '-')}`);
    const box = (await refusal.boundingBox())!;
    const figures = JSON.stringify(box);
    expect(box.y, figures).toBeGreaterThanOrEqual(0);
    expect(box.y + box.height, figures).toBeLessThanOrEqual(560);
    expect(box.x + box.width, figures).toBeLessThanOrEqual(640);
    // Not clipped by the panel either: its middle is the refusal itself.
    const hit = await page.evaluate(({ x, y }) => document.elementFromPoint(x, y)?.textContent, {
      x: box.x + box.width / 2,
      y: box.y + box.height / 2,
    });
    expect(hit, figures).toBe(text);
    // Told to assistive technology as it appears; the whole text in the title.
    expect(await refusal.getAttribute('role')).toBe('alert');
    expect(await refusal.getAttribute('title')).toBe(text);
    const panelOverflow = await page.getByRole('dialog').evaluate((p) => p.scrollWidth - p.clientWidth);
    expect(panelOverflow).toBeLessThanOrEqual(1);
  });
});

describe('the code field sends what it counted', () => {
  const sent = async (page: Page) => {
    const request = page.waitForRequest((r) => r.url().endsWith('/api/pair') && r.method() === 'POST');
    await page.getByRole('button', { name: 'Emparejar' }).click();
    return ((await request).postDataJSON() as { code: string }).code;
  };

  it.each([
    ['a "ß" that would make 11', 'abcdefghiß', 'abcdefghi', 'ABCDEFGHI'],
    ['five "ß", ten once sent', 'ßßßßßx', 'ßßßßß', 'SSSSSSSSSS'],
    ['eleven letters', 'ab12cd34efg', 'ab12cd34ef', 'AB12CD34EF'],
  ])('typed: %s', async (_, typed, kept, code) => {
    const page = await openDialog('forced');
    await page.getByText('Código de emparejamiento').click();
    const field = page.getByPlaceholder(CODE);
    await field.pressSequentially(typed);
    expect(await field.inputValue()).toBe(kept);
    expect(await sent(page)).toBe(code);
  });

  it.each([
    ['at the start', 'Home'],
    ['in the middle', 'ArrowLeft'],
    ['at the end', 'End'],
  ])('a key typed %s of a full field is refused, the caret stays', async (_, move) => {
    const page = await openDialog('forced');
    await page.getByText('Código de emparejamiento').click();
    const field = page.getByPlaceholder(CODE);
    await field.pressSequentially('ab12cd34ef');
    await field.press(move);
    const caret = await field.evaluate((f) => (f as HTMLInputElement).selectionStart);
    await field.press('z');
    expect(await field.inputValue()).toBe('ab12cd34ef');
    expect(await field.evaluate((f) => (f as HTMLInputElement).selectionStart)).toBe(caret);
    expect(await sent(page)).toBe('AB12CD34EF');
  });
});
