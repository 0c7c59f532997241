// Reports through the bridge what the policy let run and what it refused.
const call = (cmd, args = {}) => window.webkit.messageHandlers.ipc.postMessage({ id: Math.random(), cmd, args });
const probe = window.probe || { inline: false, violations: [] };
probe.module = true;

// An inline script added at run time has no hash: it must not run.
const injected = document.createElement('script');
injected.textContent = 'window.probe.injected = true;';
document.body.append(injected);

const color = (id) => getComputedStyle(document.getElementById(id)).color;
probe.nonced = color('nonced');
probe.sheet = color('sheet');
probe.origin = location.origin;
probe.secure = window.isSecureContext;

const params = await call('params');
const loopback = await fetch(`http://127.0.0.1:${params.value.port}/api/status`).then((r) => r.status, (e) => String(e));
probe.loopback = loopback;
probe.byName = await fetch(`http://localhost:${params.value.port}/`).then(() => 'allowed', () => 'refused');

probe.refused = await call('plugin:event|emit', { event: 'x' });
probe.unknown = await call('no_such_command');
probe.badArgs = await call('echo_path', { path: 7 });
const listened = await call('plugin:event|listen', { event: 'probe-event', target: { kind: 'Any' }, handler: 1 });
probe.listened = listened.ok;
const delivered = new Promise((resolve) => {
  window.__fwEvent = (envelope) => resolve(envelope);
});
await call('emit_from_thread');
probe.event = await delivered;
// Subframes are refused the bridge; the main frame keeps it.
probe.subframe = await new Promise((resolve) => {
  window.addEventListener('message', (e) => resolve(e.data), { once: true });
  const frame = document.createElement('iframe');
  frame.src = '/frame.html';
  document.body.append(frame);
});
await new Promise((r) => setTimeout(r, 100));
probe.width = window.innerWidth;
await call('report', probe);

// The test now tries to zoom with keys and the wheel; the page reports its
// width again once it is asked to.
await new Promise((resolve) => {
  window.__fwEvent = (envelope) => envelope.event === 'probe-event' && resolve();
});
await call('report', { width: window.innerWidth, zoom: window.devicePixelRatio });
