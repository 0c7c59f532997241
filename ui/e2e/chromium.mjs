// Debian's Chromium as the browser tests and the page benchmarks start it: the
// window's size and locale, and none of the background connections this
// machine refuses.
export const chromiumOptions = {
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: [
    '--no-sandbox',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
  ],
  viewport: { width: 720, height: 768 },
  locale: 'es-NI',
};
