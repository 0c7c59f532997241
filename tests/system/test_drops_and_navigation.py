"""The window keeps the application's own page: what is dropped on it is never
loaded, the page cannot send the window elsewhere or open others, and a
reloaded page gets only the events it asked for itself."""
import json
import subprocess
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path

from harness import BIN_DIR, Shell, read_line, wait_for

DRAG_SOURCE = Path(__file__).with_name("drag_source.py")


class Server:
    """A server on this machine that writes down every request it gets."""

    def __init__(self):
        self.paths = []
        seen = self.paths

        class Handler(BaseHTTPRequestHandler):
            def do_GET(self):
                seen.append(self.path)
                body = b"<!DOCTYPE html><title>elsewhere</title><p>elsewhere</p>"
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.httpd = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.httpd.server_address[1]
        self.url = f"http://127.0.0.1:{self.port}"
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def window_origin(desktop, window):
    g = desktop.x("xdotool", "getwindowgeometry", str(window)).stdout
    x, y = g.split("Position: ")[1].split()[0].split(",")
    return int(x), int(y)


def drag(desktop, kind, items, target, at=(560, 600)):
    """Drags from a window of another program onto `at` in the target window, with
    the pointer as a person moves it. Returns what the source saw, and the
    destination window it last saw."""
    source = subprocess.Popen(["/usr/bin/python3", str(DRAG_SOURCE), kind, *items], env=desktop.env,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        xid = int(read_line(source.stdout, what="the drag source").split()[1])
        wait_for(lambda: xid in desktop.find_windows(name="Drag Source", visible_only=True), what="the drag source")
        desktop.x("xdotool", "windowactivate", "--sync", str(xid))
        desktop.x("xdotool", "mousemove", "--window", str(xid), "100", "100")
        time.sleep(0.2)
        desktop.x("xdotool", "mousedown", "1")
        for dx in range(5, 60, 5):
            desktop.x("xdotool", "mousemove", "--window", str(xid), str(100 + dx), "100")
            time.sleep(0.03)
        events = [read_line(source.stdout, what="the drag's start").split()]
        assert events[0] == ["begin"], events
        tx, ty = window_origin(desktop, target)
        for step in range(1, 11):
            desktop.x("xdotool", "mousemove", str(tx + at[0] * step // 10), str(ty + at[1] * step // 10))
            time.sleep(0.05)
        time.sleep(0.5)
        desktop.x("xdotool", "mousemove", str(tx + at[0] + 3), str(ty + at[1] + 3))
        time.sleep(0.5)
        desktop.x("xdotool", "mouseup", "1")
        while events[-1][0] != "end":
            events.append(read_line(source.stdout, what="the drag's end").split())
        return events[1:-1], int(events[-1][1])
    finally:
        source.kill()
        source.wait(30)


def status_requests(log):
    lines = log.read_text().splitlines() if log.exists() else []
    return sum(line == "GET /api/status app://localhost" for line in lines)


def test_nothing_dropped_on_the_window_is_loaded_and_the_dashboard_keeps_working(desktop):
    server = Server()
    dropped_page = desktop.home / "dropped.html"
    # Loaded, this page would ask the server for its picture.
    dropped_page.write_text(f'<!DOCTYPE html><img src="{server.url}/from-file">')
    log = desktop.home / "requests.log"
    shell = Shell(desktop, env={"DEV_AGENT_REQUEST_LOG": str(log)})
    try:
        window = shell.wait_window()
        wait_for(lambda: status_requests(log) >= 1, timeout=60, what="the page's first status request")
        drops = [
            ("link", [f"{server.url}/dropped-link"]),
            ("files", [dropped_page.as_uri()]),
            ("text", [f"{server.url}/dropped-text"]),
        ]
        for kind, items in drops:
            events, dest = drag(desktop, kind, items, window)
            # The drop reached the shell's window, whatever the window made of it.
            assert dest == window, (kind, events, dest, window)
            time.sleep(1.0)
        before = status_requests(log)
        wait_for(lambda: status_requests(log) >= before + 2, timeout=60, what="status requests after the drops")
        assert server.paths == []
        assert shell.proc.poll() is None
        desktop.screenshot("after-drops")
    finally:
        shell.stop()
        server.close()


def test_the_page_cannot_leave_its_origin_or_open_windows_and_a_reload_drops_its_listeners(desktop):
    server = Server()
    dropped = desktop.home / "a file.txt"
    dropped.write_text("dropped")
    probe = subprocess.Popen([str(BIN_DIR / "page-probe"), str(server.port), "navigation.html"], env=desktop.env,
                             text=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        first = json.loads(read_line(probe.stdout, 120, "the first document's report"))
        second = json.loads(read_line(probe.stdout, 120, "the reloaded document's report"))
        window = wait_for(lambda: desktop.find_windows(name="Page Probe", visible_only=True), what="the probe")[0]
        titles = [desktop.x("xdotool", "getwindowname", str(w)).stdout.strip()
                  for w in desktop.find_windows(class_name="page-probe", visible_only=True)]
        # Files dropped on the window reach the application as the framework's event.
        events, dest = drag(desktop, "files", [dropped.as_uri()], window, at=(200, 150))
        assert dest == window, events
        dropped_report = json.loads(read_line(probe.stdout, 60, "the dropped files"))
    finally:
        probe.kill()
        probe.wait(30)
        server.close()

    # Every attempt ran in the first document, and none of them replaced it.
    assert first["loads"] == 1 and first["href"] == "app://localhost/navigation.html"
    assert first["opened"] == [False, False, False]
    assert second["loads"] == 2 and second["href"] == "app://localhost/navigation.html"
    assert server.paths == []
    assert titles == ["Page Probe"], titles
    # The reloaded document listened to "probe-after" only; the first one's listener went with it.
    assert second["seen"] == ["probe-after"]
    assert dropped_report == {"dropped": {"paths": [str(dropped)]}}
