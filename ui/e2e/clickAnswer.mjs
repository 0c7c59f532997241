// The answer to one click on "Actualizar", as the operator sees it, in the
// page's own clock: from the click to the first frame that shows the list the
// click's own request brought.

// Arms the watch for the next click. The periodic reload may bring a new list
// between the agent's change and the click: what it shows does not count.
/** @param {import('playwright-core').Page} page */
export function armListAfterClick(page) {
  return page.evaluate(() => {
    // The first printer-list request made after the click is the click's: its
    // handler starts it before any other task runs.
    if (!window.__fetchWatched) {
      window.__fetchWatched = true;
      const fetch = window.fetch;
      window.fetch = (...args) => {
        const running = fetch(...args);
        const hook = window.__onClickList;
        if (hook && String(args[0]).endsWith('/api/printers')) {
          window.__onClickList = undefined;
          running.then((r) => r.clone().json()).then(hook, () => undefined);
        }
        return running;
      };
    }
    window.__seenAt = undefined;
    window.__clickWanted = undefined;
    window.__answered = new Promise((done) => {
      let clickedAt = 0;
      let wanted;
      // Every list drawn since the click, in order: a periodic reload asked
      // after the click may replace the click's list before its answer is read here.
      const drawn = [];
      const check = () => {
        if (window.__seenAt !== undefined) return;
        drawn.push({
          at: performance.now(),
          names: new Set([...document.querySelectorAll('option')].map((o) => o.value)),
        });
        if (wanted === undefined) return;
        const first = drawn.find(({ names }) => wanted.every((name) => names.has(name)));
        if (first === undefined) return;
        observer.disconnect();
        window.__seenAt = first.at;
        if (first === drawn.at(-1)) requestAnimationFrame(() => done(performance.now() - clickedAt));
        else done(first.at - clickedAt);
      };
      const observer = new MutationObserver(check);
      document.addEventListener(
        'click',
        (e) => {
          window.__clickedAt = clickedAt = e.timeStamp;
          window.__onClickList = (list) => {
            wanted = list.map((p) => p.name);
            window.__clickWanted = wanted;
            check();
          };
          observer.observe(document.body, { childList: true, subtree: true });
        },
        { capture: true, once: true },
      );
    });
  });
}

/**
 * Ms from the armed click to the frame that showed its list, once shown; a
 * click still unanswered after `timeout` ms is an error.
 * @param {import('playwright-core').Page} page
 */
export function clickAnswered(page, timeout = 60_000) {
  return page.evaluate(
    (ms) =>
      Promise.race([
        window.__answered,
        new Promise((_, fail) =>
          setTimeout(() => {
            // Which list the click brought, if its answer came, and which one is shown.
            const wanted = window.__clickWanted === undefined ? 'no answer yet' : window.__clickWanted.join(', ');
            const shown = [...document.querySelectorAll('option')].map((o) => o.value).join(', ');
            fail(new Error(`no list shown ${ms} ms after the click (its list: ${wanted}; shown: ${shown})`));
          }, ms),
        ),
      ]),
    timeout,
  );
}
