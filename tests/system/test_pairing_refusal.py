"""The pairing dialog at the window's minimum size in the real shell: a refusal
of the agent shows inside the window, without scrolling, where the operator
who pressed "Emparejar" sees it."""
import time

from harness import Shell, wait_for
from test_layout import at_minimum_size, set_answers, settled

REFUSAL = "El servidor rechazó el código de emparejamiento"
# "text-red-700" in the web view's sRGB; the page's primary red is far darker.
RED_700 = "rgb(193,0,7)"


def pair_requests(log):
    return log.read_text().count("POST /api/pair ") if log.exists() else 0


def red_text(desktop, png, area):
    """How many pixels of the window have the refusal's red, and their box
    (x, y, w, h) within the window."""
    crop = "{2}x{3}+{0}+{1}".format(*area)
    # Black where the colour is not the refusal's, then white where it is.
    mask = [str(png), "-crop", crop, "+repage", "-alpha", "off", "-fuzz", "6%", "-fill", "black",
            "+opaque", RED_700, "-fuzz", "0%", "-fill", "white", "+opaque", "black"]
    count = desktop.x("convert", *mask, "-format", "%[fx:round(mean*w*h)]", "info:").stdout.strip()
    box = desktop.x("convert", *mask, "-format", "%@", "info:").stdout.strip()
    w, h, x, y = map(int, box.replace("+", "x").split("x"))
    return int(count or 0), (x, y, w, h)


def test_at_640_by_560_the_refusal_of_a_pairing_shows_inside_the_window(desktop):
    log, answers = desktop.home / "requests.log", desktop.home / "answers.json"
    set_answers(answers, {"POST /api/pair": {"status": 400, "json": {"error": REFUSAL}}})
    shell = Shell(desktop, env={"DEV_AGENT_PHASE": "UNPAIRED", "DEV_AGENT_REQUEST_LOG": str(log),
                                "DEV_AGENT_ANSWERS": str(answers)})
    try:
        window, area = at_minimum_size(desktop, shell, log)
        # The forced dialog is up and holds the focus; nothing red is on it yet.
        before = settled(desktop, "pairing-640x560", area)
        assert red_text(desktop, before, area)[0] < 20

        # A click on the panel's left margin, beside every control, gives the
        # web view the keyboard with the focus on the panel. From there: the
        # server list, the code card's header (opened by Space), the code
        # field, then "Emparejar". The dialog keeps Tab inside.
        desktop.x("xdotool", "windowactivate", "--sync", str(window))
        desktop.x("xdotool", "mousemove", "--sync", str(area[0] + area[2] // 2 - 185), str(area[1] + area[3] // 2))
        desktop.x("xdotool", "click", "1")
        time.sleep(1.0)
        steps = [("key", "Tab"), ("key", "Tab"), ("key", "space"), ("key", "Tab"),
                 ("type", "abc"), ("key", "Tab"), ("key", "Return")]
        for i, (how, what) in enumerate(steps):
            desktop.x("xdotool", how, "--delay", "100", what) if how == "type" else \
                desktop.x("xdotool", "key", "--clearmodifiers", what)
            time.sleep(1.0)
            desktop.screenshot(f"pairing-640x560-step-{i}")
        wait_for(lambda: pair_requests(log) >= 1, timeout=60, what="the pairing request")

        after = settled(desktop, "pairing-640x560-refused", area)
        count, (x, y, w, h) = red_text(desktop, after, area)
        # The refusal's line is drawn in full inside the window and above the
        # overlay's margin at its foot: nothing of it is scrolled away.
        assert count >= 40, (count, (x, y, w, h))
        assert 0 <= y and y + h <= area[3] - 16, ((x, y, w, h), area)
        assert 0 <= x and x + w <= area[2], ((x, y, w, h), area)
    finally:
        shell.stop()
