import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { chromium, type Browser as Chromium, type BrowserContext, type Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, expect } from 'vitest';
import { installShellStub, type ShellCall } from '../src/test/shell';
import { startWithPort, type Started } from './processes';
import { chromiumOptions } from './chromium.mjs';

declare global {
  interface Window {
    __cspViolations: string[];
  }
}

// Runs in the page before any of its scripts, like the shell stub.
function watchPolicy() {
  window.__cspViolations = [];
  document.addEventListener('securitypolicyviolation', (e) =>
    window.__cspViolations.push(`${e.violatedDirective} ${e.blockedURI}`),
  );
}

const buildDir = resolve(process.env.UI_BUILD_DIR ?? join(import.meta.dirname, '../../build'));
export const SERVE_ASSETS = process.env.SERVE_ASSETS ?? join(buildDir, 'bin/serve-assets');
export const DEV_AGENT = process.env.DEV_AGENT ?? join(buildDir, 'bin/app-image/Orvel Agent/Orvel Agent');
export const SCREENSHOTS = resolve(process.env.UI_SCREENSHOT_DIR ?? join(buildDir, 'ui-screenshots'));

export async function startServer(): Promise<Started & { origin: string }> {
  const server = await startWithPort(SERVE_ASSETS);
  return { ...server, origin: `http://127.0.0.1:${server.port}` };
}

export type Agent = Started & { base: string; requestLog: () => string[] };

// The agents run from a copy of the stand-in: other tests of the build end
// every process started from the build's own copy, and must not end these.
const agentCopyDir = mkdtempSync(join(tmpdir(), 'orvel-e2e-agent-'));
const agentCopy = join(agentCopyDir, 'Orvel Agent');
let copied = false;

export function removeAgentCopy() {
  rmSync(agentCopyDir, { recursive: true, force: true });
}

export async function startAgent(env: Record<string, string> = {}): Promise<Agent> {
  if (!copied) {
    copyFileSync(DEV_AGENT, agentCopy);
    copied = true;
  }
  const dir = mkdtempSync(join(tmpdir(), 'orvel-agent-'));
  const log = join(dir, 'requests.log');
  const agent = await startWithPort(agentCopy, { DEV_AGENT_PHASE: 'CONNECTED', DEV_AGENT_REQUEST_LOG: log, ...env });
  return {
    ...agent,
    base: `http://127.0.0.1:${agent.port}`,
    requestLog: () => {
      try {
        return readFileSync(log, 'utf8').split('\n').filter(Boolean);
      } catch {
        return [];
      }
    },
    stop: async () => {
      await agent.stop();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

export type Browser = {
  context: BrowserContext;
  page: Page;
  consoleErrors: string[];
  close: () => Promise<void>;
};

// One browser for a file's tests, started at the first page: a context of its
// own for each test costs a fraction of a browser's start.
const { viewport, locale, ...launchOptions } = chromiumOptions;
let chromiumProcess: Promise<Chromium> | undefined;

function sharedBrowser(): Promise<Chromium> {
  chromiumProcess ??= chromium.launch(launchOptions);
  return chromiumProcess;
}

async function closeSharedBrowser() {
  const started = chromiumProcess;
  chromiumProcess = undefined;
  await (await started)?.close();
}

// A fresh context (storage, permissions, clipboard grants) each time; the page
// is the shell's window, played by the test.
export async function openPage(origin: string, port: number, options: { javaScript?: boolean } = {}): Promise<Browser> {
  let browser = await sharedBrowser();
  if (!browser.isConnected()) {
    chromiumProcess = undefined;
    browser = await sharedBrowser();
  }
  const context = await browser.newContext({ viewport, locale, javaScriptEnabled: options.javaScript ?? true });
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin });
  // Generous: a loaded machine only slows the page down.
  context.setDefaultTimeout(60_000);
  const page = await context.newPage();
  await page.addInitScript(watchPolicy);
  await page.addInitScript(installShellStub, port);

  const consoleErrors: string[] = [];
  page.on('console', (message) => {
    if (message.type() === 'error') consoleErrors.push(message.text());
  });
  page.on('pageerror', (error) => consoleErrors.push(error.message));

  return {
    context,
    page,
    consoleErrors,
    close: () => context.close(),
  };
}

export const shellCalls = (page: Page, cmd: string): Promise<ShellCall[]> =>
  page.evaluate((name) => window.__shell.calls.filter((c) => c.cmd === name), cmd);

export const setShellPort = (page: Page, port: number) =>
  page.evaluate((p) => {
    window.__shell.port = p;
  }, port);

export const fireAgentCrashed = (page: Page) =>
  page.evaluate(() => window.__fwEvent!({ event: 'agent-crashed', payload: null }));

export const cspViolations = (page: Page) => page.evaluate(() => window.__cspViolations);

export async function screenshot(page: Page, name: string) {
  mkdirSync(SCREENSHOTS, { recursive: true });
  await page.screenshot({ path: join(SCREENSHOTS, `${name}.png`) });
}

// Polls until the condition holds. Generous by default: the machine is shared
// and CI may run on two cores, which only delays.
export async function until(what: string, condition: () => boolean | Promise<boolean>, timeout = 60_000) {
  const deadline = Date.now() + timeout;
  while (!(await condition())) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// Hydrated once the island has dropped its "ssr" mark.
export const hydrated = (page: Page) => page.locator('astro-island:not([ssr])').waitFor({ state: 'attached' });

// Chromium logs every error answer of the agent; those are the agent's word, not faults.
const scriptErrors = (errors: string[]) =>
  errors.filter((e) => !/^Failed to load resource: the server responded with a status of \d+/.test(e));

// A test ends with a page that broke no rule of its policy and logged no error.
async function checkAndClose(browser: Browser) {
  try {
    expect(await cspViolations(browser.page).catch(() => [])).toEqual([]);
    expect(scriptErrors(browser.consoleErrors)).toEqual([]);
  } finally {
    await browser.close();
  }
}

// The hooks of a file of browser tests: one asset server for the file; after
// each test the page is checked and closed and the agent stopped.
export function browserTests(
  current: () => { browser?: Browser; agent?: { stop(): Promise<void> } },
  clear: () => void,
) {
  const server = { origin: '', stop: async () => undefined };
  beforeAll(async () => {
    Object.assign(server, await startServer());
  });
  afterAll(async () => {
    await closeSharedBrowser();
    await server.stop();
    removeAgentCopy();
  });
  afterEach(async () => {
    const { browser, agent } = current();
    try {
      if (browser) await checkAndClose(browser);
    } finally {
      await agent?.stop();
      clear();
    }
  });
  return server;
}
