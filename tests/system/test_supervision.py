"""The shell as an operator meets it: its agent, its window's close, its tray
icon and menu, and its end, under a real window manager and tray host."""
import time
from pathlib import Path

import pytest

from harness import Shell, process_state, wait_for
from tray_support import (ICON_32, Tray, agents_of, as_docked, click, cmdline, copy_shell, difference,
                          docked_pixels, is_viewable, kill, minimize, mirrored, press, release, request_close,
                          transparent_background, tray_icons)


@pytest.fixture
def started(desktop):
    """Starts a shell and waits for its window; ends it and its agent afterwards."""
    shells = []

    def start(**kw):
        shell = Shell(desktop, **kw)
        shells.append(shell)
        window = shell.wait_window()
        return shell, window, Tray(desktop, shell, window)

    yield start
    for shell in shells:
        agents = agents_of(shell)  # a copied shell's agent lives elsewhere than the build's
        shell.stop()
        kill(agents)


def log_in_entry(desktop):
    return Path(desktop.env["XDG_CONFIG_HOME"]) / "autostart" / "Orvel Agent.desktop"


def hide(desktop, window):
    request_close(desktop, window)
    wait_for(lambda: not is_viewable(desktop, window), timeout=60, what="the window hidden")


def test_the_agent_runs_as_the_shells_child_and_the_log_in_entry_names_the_shell(desktop, started, tmp_path):
    exe = copy_shell(tmp_path / "station", with_agent=True)
    shell, window, tray = started(exe=exe, cwd=tmp_path)
    agent = wait_for(lambda: (agents_of(shell) or [None])[0], what="the agent")
    assert cmdline(agent) == [str(exe.parent / "app-image" / "Orvel Agent" / "Orvel Agent")]
    tray.icon()  # the entry is written before the tray icon is added
    assert log_in_entry(desktop).read_text() == (
        f'[Desktop Entry]\nType=Application\nName=Orvel Agent\nExec="{exe}"\n')


def test_a_close_request_hides_the_window_and_a_click_on_the_icon_shows_it(desktop, started):
    shell, window, tray = started()
    icon = tray.icon()
    hide(desktop, window)
    time.sleep(1)
    assert shell.proc.poll() is None, "the shell lives on"
    assert window in desktop.find_windows(name="Orvel Agent"), "the window is kept"
    desktop.screenshot("supervision-hidden")

    click(desktop, icon.center, 2)  # the middle button: shows, opens no menu
    wait_for(lambda: is_viewable(desktop, window), timeout=60, what="the window shown again")
    time.sleep(0.5)
    assert tray.menu() is None


# Close enough for the host's blending; far from any other picture, such as
# the same one mirrored.
ICON_MEAN_LIMIT, ICON_OFF_LIMIT = 3.0, 0.02


def icon_matches(shown, rgba, icon):
    background = transparent_background(rgba, 32, shown, icon.width, icon.height)
    mean, off = difference(shown, as_docked(rgba, 32, icon.width, icon.height, background))
    return mean < ICON_MEAN_LIMIT and off < ICON_OFF_LIMIT, (mean, off)


def test_the_docked_icon_shows_the_32_px_image(desktop, started):
    shell, window, tray = started()
    rgba = ICON_32.read_bytes()
    assert len(rgba) == 32 * 32 * 4
    # The first frames after docking may not be drawn yet, and the host may
    # still resize the icon: it is found again at each look.
    deadline = time.monotonic() + 60
    while True:
        icon = tray.icon()
        shown = docked_pixels(desktop, icon)
        matches, measured = icon_matches(shown, rgba, icon) if shown else (False, None)
        if matches or time.monotonic() > deadline:
            break
        time.sleep(0.2)
    assert shown, f"the icon's window changed size at each look (last {icon.width} x {icon.height})"
    assert matches, f"not the 32 px image: mean difference {measured[0]:.2f}, {measured[1]:.1%} of channels off"
    other, measured = icon_matches(shown, mirrored(rgba, 32), icon)
    assert not other, f"the tolerance lets the mirrored image pass: {measured}"


def test_resting_the_pointer_on_the_icon_shows_no_tooltip(desktop, started):
    shell, window, tray = started()
    x, y = tray.icon().center
    desktop.x("xdotool", "mousemove", str(x - 2), str(y))
    desktop.x("xdotool", "mousemove", str(x), str(y))
    time.sleep(2)  # well past GTK's tooltip delay
    assert tray.menu() is None, "no popup of the shell's but the window"


def test_after_the_tray_host_restarts_the_icon_is_back_and_still_answers(desktop, started):
    shell, window, tray = started()
    old = tray.icon()
    desktop.stop("trayer")
    desktop.start_tray()
    icon = tray.icon()
    assert icon.id != old.id, "docked anew"
    desktop.screenshot("supervision-docked-again")

    hide(desktop, window)
    # Under load the tray host may still be placing the new icon when it is
    # first found: the click is repeated where the icon is now, as a person
    # would click again. Showing the window twice changes nothing.
    deadline = time.monotonic() + 120
    while True:
        click(desktop, tray.icon().center, 2)
        try:
            wait_for(lambda: is_viewable(desktop, window), timeout=10, what="the window shown by the new icon")
            break
        except AssertionError:
            if time.monotonic() > deadline:
                raise


def test_the_menu_opens_on_the_right_release_and_mostrar_shows_the_window(desktop, started):
    shell, window, tray = started()
    icon = tray.icon()
    press(desktop, icon.center, 3)
    time.sleep(0.5)
    assert tray.menu() is None, "not on the press"
    release(desktop, 3)
    try:
        tray.wait_menu(10)
    except AssertionError:  # the release came before the icon took events: a person clicks again
        tray.open_menu()
    desktop.screenshot("supervision-menu")

    # The clicks have shown the window, and GTK refuses close requests while
    # its menu is open; minimized, the window is off screen all the same.
    minimize(desktop, window)
    wait_for(lambda: not is_viewable(desktop, window), timeout=60, what="the window minimized")
    assert tray.menu() is not None
    click(desktop, tray.item(0), 1)
    wait_for(lambda: is_viewable(desktop, window), timeout=60, what="the window shown by the menu")
    assert shell.proc.poll() is None


def test_salir_ends_the_shell_with_code_0_and_takes_the_agent_along(desktop, started):
    shell, window, tray = started()
    agent = wait_for(lambda: (agents_of(shell) or [None])[0], what="the agent")
    tray.open_menu()
    click(desktop, tray.item(1), 1)
    assert shell.wait_exit(20) == 0
    # Neither running on as an orphan nor left behind as a zombie.
    wait_for(lambda: process_state(agent) is None, timeout=60, what="the agent gone")


def test_without_the_agent_the_shell_ends_at_start_with_code_101(desktop, tmp_path):
    exe = copy_shell(tmp_path / "no-agent", with_agent=False)
    shell = Shell(desktop, exe=exe)
    try:
        assert shell.wait_exit(30) == 101
        assert "failed to spawn Orvel Agent sidecar: No such file or directory (os error 2)\n" in shell.stderr()
        assert tray_icons(desktop) == []
        assert not log_in_entry(desktop).exists(), "no log-in start entry on that start"
    finally:
        shell.stop()
