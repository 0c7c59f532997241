"""The dashboard at the window's minimum size in the real shell, with a long
status and a long job list, and a wrong answer that must not blank it."""
import json
import os
import re

from harness import Shell, wait_for


def status(jobs, detail):
    return {"phase": "RETRYING", "detail": detail, "lastSeen": None, "printerCount": 3,
            "recentJobs": [{"at": "2026-01-01T12:00:00Z", "role": "caja", "queue": f"Caja_{i}" * (8 if i == 0 else 1),
                            "result": "OK", "error": None} for i in range(jobs)]}


def set_answers(path, answers):
    tmp = path.with_suffix(".new")
    tmp.write_text(json.dumps(answers))
    os.replace(tmp, path)


def status_requests(log):
    return log.read_text().count("GET /api/status ") if log.exists() else 0


def colours(desktop, png, area):
    crop = "{2}x{3}+{0}+{1}".format(*area)
    return int(desktop.x("convert", str(png), "-crop", crop, "+repage", "-format", "%k", "info:").stdout or 0)


def client_area(desktop, window):
    geometry = desktop.x("xdotool", "getwindowgeometry", str(window)).stdout
    x, y = map(int, re.search(r"Position: (\d+),(\d+)", geometry).groups())
    return (x, y, *desktop.window_size(window))


def same(desktop, a, b):
    return desktop.x("compare", "-metric", "AE", str(a), str(b), "null:").stderr.strip() == "0"


def settled(desktop, name, area):
    """A screenshot of the dashboard once drawn and no longer changing: the
    starting text alone has far fewer colours than the cards and their icons.
    Two shots seconds apart must agree; on a busy machine a shot and its
    comparison take seconds themselves, so the deadline is minutes."""
    shots = []
    def drawn_and_still():
        shots.append(desktop.screenshot(f"{name}-{len(shots) % 2}"))
        return len(shots) > 1 and colours(desktop, shots[-1], area) > 300 and same(desktop, shots[-2], shots[-1])
    wait_for(drawn_and_still, timeout=300, interval=2.0, what="two identical screenshots of the page drawn")
    final = shots[-1].with_name(f"{name}.png")
    os.replace(shots[-1], final)
    os.remove(shots[-2])
    return final


def at_minimum_size(desktop, shell, log):
    """The shell's window at 640 x 560 once the page refreshes the status: the
    window and its client area."""
    window = shell.wait_window()
    desktop.x("xdotool", "windowsize", str(window), "640", "560")
    wait_for(lambda: desktop.window_size(window) == (640, 560), timeout=60, what="the minimum size")
    wait_for(lambda: status_requests(log) >= 3, timeout=60, what="the page's status refresh")
    return window, client_area(desktop, window)


def test_at_640_by_560_the_dashboard_keeps_its_cards_through_a_wrong_answer(desktop):
    log, answers = desktop.home / "requests.log", desktop.home / "answers.json"
    detail = "Sin respuesta del servidor central, reintentando la conexión cada 30 segundos. " * 3
    set_answers(answers, {"GET /api/status": {"json": status(30, detail)}})
    shell = Shell(desktop, env={"DEV_AGENT_REQUEST_LOG": str(log), "DEV_AGENT_ANSWERS": str(answers)})
    try:
        window, area = at_minimum_size(desktop, shell, log)
        first = settled(desktop, "shell-640x560", area)

        # A list where a list must be: the page keeps its cards and goes on asking.
        set_answers(answers, {"GET /api/status": {"json": {**status(0, detail), "recentJobs": {"0": None}}}})
        before = status_requests(log)
        wait_for(lambda: status_requests(log) >= before + 3, timeout=60, what="refreshes after a wrong answer")
        kept = desktop.screenshot("shell-640x560-wrong-answer")
        # "nunca" stands still, so the window is the same to the pixel: nothing blanked.
        assert same(desktop, first, kept)

        # The page scrolls down to the job log.
        desktop.x("xdotool", "mousemove", str(area[0] + 320), str(area[1] + 300))
        for _ in range(10):
            desktop.x("xdotool", "click", "5")
        desktop.screenshot("shell-640x560-scrolled")
    finally:
        shell.stop()
