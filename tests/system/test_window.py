"""The window "main" and its page in the real shell, and the framework's
bridge and policy under WebKitGTK."""
import json
import re
import subprocess

from harness import AGENT, BIN_DIR, Shell, read_line, wait_for


def xprop(desktop, window, *props):
    return desktop.x("xprop", "-id", str(window), *props).stdout


def test_window_opens_with_its_size_minimum_title_and_icon_and_the_page_reaches_the_agent(desktop):
    log = desktop.home / "requests.log"
    shell = Shell(desktop, env={"DEV_AGENT_REQUEST_LOG": str(log)})
    try:
        window = shell.wait_window()
        geometry = desktop.x("xwininfo", "-id", str(window)).stdout
        assert re.search(r"Width: 720\b", geometry) and re.search(r"Height: 768\b", geometry), geometry

        hints = xprop(desktop, window, "WM_NORMAL_HINTS")
        assert "program specified minimum size: 640 by 560" in hints
        assert "maximum size" not in hints
        assert '_NET_WM_NAME(UTF8_STRING) = "Orvel Agent"' in xprop(desktop, window, "_NET_WM_NAME")
        icon = xprop(desktop, window, "_NET_WM_ICON")
        assert "Icon (32 x 32)" in icon, icon[:200]
        assert "_NET_WM_STATE_SKIP_TASKBAR" not in xprop(desktop, window, "_NET_WM_STATE")

        # The page hydrated: its status refresh reaches the agent from the page's own origin.
        wait_for(lambda: log.exists() and "GET /api/status app://localhost" in log.read_text(),
                 timeout=60, what="the page's first status request")
        desktop.screenshot("shell-dashboard")
    finally:
        shell.stop()


def test_window_can_shrink_to_its_minimum_and_no_further(desktop):
    shell = Shell(desktop)
    try:
        window = shell.wait_window()
        desktop.x("xdotool", "windowsize", str(window), "500", "400")
        def size():
            return desktop.window_size(window)
        wait_for(lambda: size() != (720, 768), timeout=60, what="a resize")
        assert size() == (640, 560)
        desktop.x("xdotool", "windowsize", str(window), "1100", "880")
        wait_for(lambda: size() == (1100, 880), timeout=60, what="a larger size")
    finally:
        shell.stop()


def test_bridge_and_policy_under_the_real_web_view(desktop):
    agent = subprocess.Popen([str(AGENT)], stdout=subprocess.PIPE, text=True)
    probe = None
    try:
        port = int(read_line(agent.stdout, what="the agent's port").strip().removeprefix("PORT="))
        probe = subprocess.Popen([str(BIN_DIR / "page-probe"), str(port)], env=desktop.env, text=True,
                                 stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        report = json.loads(read_line(probe.stdout, 120, "the probe's report"))
        # Zoom by keys and by the wheel with Ctrl held stays off.
        window = wait_for(lambda: desktop.find_windows(name="Page Probe", visible_only=True), what="the probe")[0]
        desktop.x("xdotool", "windowactivate", "--sync", str(window))
        desktop.x("xdotool", "key", "--window", str(window), "ctrl+plus", "ctrl+equal", "ctrl+minus")
        desktop.x("xdotool", "mousemove", "--window", str(window), "100", "100")
        desktop.x("xdotool", "keydown", "ctrl", "click", "--repeat", "3", "4", "keyup", "ctrl")
        probe.stdin.write("zoom\n")
        probe.stdin.flush()
        after_zoom = json.loads(read_line(probe.stdout, 120, "the probe's zoom report"))
        assert probe.wait(60) == 0
    finally:
        for proc in (probe, agent):
            if proc and proc.poll() is None:
                proc.kill()
                proc.wait(30)

    assert report["origin"] == "app://localhost" and report["secure"] is True
    # The hashed inline script and the module ran; an inline script added later did not.
    assert report["inline"] is True and report["module"] is True
    assert "injected" not in report
    # The inline style applies by its nonce, the style sheet from the page's origin.
    assert report["nonced"] == "rgb(1, 2, 3)" and report["sheet"] == "rgb(4, 5, 6)"
    # Connections: 127.0.0.1 on any port passes the policy; the name "localhost" does not.
    assert report["loopback"] == 200
    assert report["byName"] == "refused"
    assert sorted(v.split()[0] for v in report["violations"]) == ["connect-src", "script-src-elem"]
    # The bridge: refusals with their exact texts, and an event emitted from a worker thread.
    assert report["refused"]["error"] == "Command plugin:event|emit not allowed by ACL"
    assert report["unknown"]["error"] == "Command no_such_command not found"
    assert report["badArgs"]["ok"] is False and "path" in report["badArgs"]["error"]
    assert report["listened"] is True
    assert report["event"] == {"event": "probe-event", "payload": {"n": 1}}
    assert after_zoom == {"width": report["width"], "zoom": 1}
    # Neither a subframe of the page's origin nor an empty frame it made reaches the
    # bridge, which the main frame has just used.
    refused = {"reached": False, "handlers": "undefined", "getter": False}
    assert report["subframe"] == {"own": refused, "blank": refused}
