// A frame of the page's own origin may script the top; it may not send it away.
const port = new URLSearchParams(location.search).get('port');
window.top.location.href = `http://127.0.0.1:${port}/from-frame`;
