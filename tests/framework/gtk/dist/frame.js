// A subframe of the page's own origin, and an empty frame it makes: neither
// may reach the bridge, not even through the getter on the prototype.
const attempt = async (w) => {
  const getter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(w.webkit), 'messageHandlers');
  try {
    await w.webkit.messageHandlers.ipc.postMessage({ id: 1, cmd: 'frame_call', args: {} });
    return { reached: true };
  } catch (e) {
    return { reached: false, handlers: typeof w.webkit.messageHandlers, getter: getter !== undefined };
  }
};
const blank = document.createElement('iframe');
document.body.append(blank);
const report = { own: await attempt(window), blank: await attempt(blank.contentWindow) };
parent.postMessage(report, location.origin);
