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


def test_at_640_by_560_the_dashboard_keeps_its_cards_through_a_wrong_answer(desktop):
    log, answers = desktop.home / "requests.log", desktop.home / "answers.json"
    detail = "Sin respuesta del servidor central, reintentando la conexión cada 30 segundos. " * 3
    set_answers(answers, {"GET /api/status": {"json": status(30, detail)}})
    shell = Shell(desktop, env={"DEV_AGENT_REQUEST_LOG": str(log), "DEV_AGENT_ANSWERS": str(answers)})
    try:
        window = shell.wait_window()
        desktop.x("xdotool", "windowsize", str(window), "640", "560")
        def size():
            g = desktop.x("xwininfo", "-id", str(window)).stdout
            return int(re.search(r"Width: (\d+)", g)[1]), int(re.search(r"Height: (\d+)", g)[1])
        wait_for(lambda: size() == (640, 560), timeout=10, what="the minimum size")
        wait_for(lambda: status_requests(log) >= 3, timeout=30, what="the page's status refresh")
        wait_for(lambda: status_requests(log) >= 5, timeout=30, what="the page drawn")
        first = desktop.screenshot("shell-640x560")

        # A list where a list must be: the page keeps its cards and goes on asking.
        set_answers(answers, {"GET /api/status": {"json": {**status(0, detail), "recentJobs": {"0": None}}}})
        before = status_requests(log)
        wait_for(lambda: status_requests(log) >= before + 3, timeout=30, what="refreshes after a wrong answer")
        kept = desktop.screenshot("shell-640x560-wrong-answer")
        # "nunca" stands still, so the window is the same to the pixel: nothing blanked.
        assert int(desktop.x("convert", str(first), "-format", "%k", "info:").stdout) > 50
        diff = desktop.x("compare", "-metric", "AE", str(first), str(kept), "null:")
        assert diff.stderr.strip() == "0", diff.stderr

        # The page scrolls down to the job log.
        geometry = desktop.x("xdotool", "getwindowgeometry", str(window)).stdout
        x, y = map(int, re.search(r"Position: (\d+),(\d+)", geometry).groups())
        desktop.x("xdotool", "mousemove", str(x + 320), str(y + 300))
        for _ in range(10):
            desktop.x("xdotool", "click", "5")
        desktop.screenshot("shell-640x560-scrolled")
    finally:
        shell.stop()
