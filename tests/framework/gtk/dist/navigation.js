// Tries to take the window elsewhere and to open others, then reloads and
// says which events reach the new document. Each step reports through the
// bridge; a document that was replaced reports nothing more.
const call = (cmd, args = {}) => window.webkit.messageHandlers.ipc.postMessage({ id: Math.random(), cmd, args });
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const loads = (await call('loads')).value;
const server = `http://127.0.0.1:${(await call('params')).value.port}`;

if (loads === 1) {
  await call('plugin:event|listen', { event: 'probe-event' });
  const report = { loads, opened: [] };
  for (const target of [`${server}/opened`, 'app://localhost/navigation.html', 'about:blank']) {
    const w = window.open(target);
    report.opened.push(w !== null);
  }
  const link = document.createElement('a');
  link.href = `${server}/blank-target`;
  link.target = '_blank';
  document.body.append(link);
  link.click();
  await sleep(500);
  for (const target of [`${server}/assigned`, 'file:///etc/hostname', 'about:blank', 'data:text/html,<p>x</p>',
    'app://localhost.evil/', 'APP://LOCALHOST/']) {
    location.href = target;
    await sleep(700);
  }
  // A subframe of the page's own origin tries to take the top.
  const frame = document.createElement('iframe');
  frame.src = `/frame_top.html?port=${new URL(server).port}`;
  document.body.append(frame);
  await sleep(1500);
  report.href = location.href;
  await call('nav_report', report);
  location.reload();
} else {
  const seen = [];
  const after = new Promise((resolve) => {
    window.__fwEvent = (envelope) => {
      seen.push(envelope.event);
      if (envelope.event === 'probe-after') resolve();
    };
  });
  await call('plugin:event|listen', { event: 'probe-after' });
  await call('emit_pair');
  await after;
  await call('nav_report', { loads, seen, href: location.href });
}
