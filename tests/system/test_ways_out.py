"""However the shell ends, no agent outlives it: "Salir", the signals a
session manager or a terminal sends, SIGKILL, and the loss of the X server.
The test process is a child subreaper, so that an agent left behind stays
visible here instead of vanishing into init."""
import ctypes
import os
import signal
import time
from pathlib import Path

import pytest

from harness import Desktop, Shell, process_state, wait_for
from tray_support import Tray, click, copy_shell

PR_SET_CHILD_SUBREAPER = 36
AGENT_TAIL = Path("app-image") / "Orvel Agent" / "Orvel Agent"


@pytest.fixture(scope="module", autouse=True)
def subreaper():
    libc = ctypes.CDLL(None, use_errno=True)
    assert libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0, os.strerror(ctypes.get_errno())
    yield
    libc.prctl(PR_SET_CHILD_SUBREAPER, 0, 0, 0, 0)


def running_agents(exe):
    """Every live process on the machine that runs this shell's agent."""
    path = str(exe.parent / AGENT_TAIL)
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            argv0 = Path(f"/proc/{entry}/cmdline").read_bytes().split(b"\0")[0].decode()
        except (OSError, UnicodeDecodeError):
            continue
        if argv0 == path and process_state(int(entry)) not in (None, "Z"):
            found.append(int(entry))
    return found


def parent_of(pid):
    try:
        return int(Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[1])
    except (OSError, IndexError, ValueError):
        return None


def reap_ours(pids):
    """Reaps those of pids that ended up as this process's children."""
    for pid in pids:
        if parent_of(pid) == os.getpid():
            try:
                os.waitpid(pid, os.WNOHANG)
            except ChildProcessError:
                pass


# The agent goes at once on every way out; the bound only allows for a loaded
# machine, where the shell's loop may run late.
GONE_WITHIN = 10


def assert_gone_within(pids, seconds, reap):
    """Within the time no pid is left, running or as a zombie. With reap, this
    process reaps those that were left to it, as init would."""
    deadline = time.monotonic() + seconds
    while True:
        if reap:
            reap_ours(pids)
        left = {pid: process_state(pid) for pid in pids if process_state(pid) is not None}
        if not left:
            return
        if time.monotonic() > deadline:
            reap_ours(pids)
            raise AssertionError(f"left after {seconds} s (pid: state): {left}")
        time.sleep(0.05)


def start(desktop, exe, env=None):
    shell = Shell(desktop, exe=exe, cwd=exe.parent, env=env)
    window = shell.wait_window()
    agent = wait_for(lambda: (running_agents(exe) or [None])[0], what="the agent")
    return shell, window, agent


def end_by_salir(desktop, shell, window):
    tray = Tray(desktop, shell, window)
    tray.open_menu()
    click(desktop, tray.item(1), 1)


def assert_one_agent_on_a_new_start(desktop, exe):
    shell, _, agent = start(desktop, exe)
    try:
        time.sleep(1)  # a second agent would be running by now
        assert running_agents(exe) == [agent]
    finally:
        shell.stop()
        assert_gone_within([agent], 20, reap=True)


@pytest.fixture
def station(tmp_path):
    """The shell copied with its agent into a folder of its own: its agents are
    told apart from those of any other test by their path."""
    exe = copy_shell(tmp_path / "station", with_agent=True)
    yield exe
    left = running_agents(exe)
    for pid in left:
        os.kill(pid, signal.SIGKILL)
    assert_gone_within(left, 20, reap=True)


@pytest.mark.parametrize("sig", [signal.SIGTERM, signal.SIGINT, signal.SIGHUP], ids=lambda s: s.name)
def test_a_termination_signal_ends_the_shell_through_its_exit_path(desktop, station, sig):
    shell, _, agent = start(desktop, station)
    shell.proc.send_signal(sig)
    assert shell.wait_exit(20) == 0
    # Killed and reaped by the shell's exit event before it ended: had the
    # agent only died with its parent, it would be left here as a zombie.
    assert_gone_within([agent], GONE_WITHIN, reap=False)
    assert running_agents(station) == []
    assert_one_agent_on_a_new_start(desktop, station)


def test_salir_ends_the_shell_and_its_agent(desktop, station):
    shell, window, agent = start(desktop, station)
    end_by_salir(desktop, shell, window)
    assert shell.wait_exit(20) == 0
    assert_gone_within([agent], GONE_WITHIN, reap=False)
    assert_one_agent_on_a_new_start(desktop, station)


def test_sigkill_of_the_shell_takes_the_agent_along(desktop, station):
    shell, _, agent = start(desktop, station)
    shell.proc.kill()
    assert shell.wait_exit(20) == -signal.SIGKILL
    assert_gone_within([agent], GONE_WITHIN, reap=True)
    assert running_agents(station) == []
    assert_one_agent_on_a_new_start(desktop, station)


def test_the_loss_of_the_x_server_ends_the_agent_before_the_shell(station):
    desktop = Desktop()
    try:
        shell, _, agent = start(desktop, station)
        desktop.procs["xvfb"].kill()
        assert shell.wait_exit(20) == 1
        assert_gone_within([agent], GONE_WITHIN, reap=False)
        assert running_agents(station) == []
    finally:
        desktop.close()
    desktop = Desktop()
    try:
        assert_one_agent_on_a_new_start(desktop, station)
    finally:
        desktop.close()


def test_agents_started_by_restarts_from_the_page_live_on_and_die_with_the_shell(desktop, station):
    log = desktop.home / "requests.log"
    shell, window, agent = start(desktop, station, env={"DEV_AGENT_REQUEST_LOG": str(log)})
    wait_for(lambda: log.exists() and "GET /api/status" in log.read_text(), timeout=60,
             what="the dashboard's first load")
    # "Reiniciar servicios", at the top left of the header card.
    geometry = desktop.x("xdotool", "getwindowgeometry", "--shell", str(window)).stdout
    at = dict(line.split("=", 1) for line in geometry.split())
    button = int(at["X"]) + 125, int(at["Y"]) + 90
    started = [agent]
    for _ in range(3):
        click(desktop, button, 1)
        started.append(wait_for(lambda: next((p for p in running_agents(station) if p not in started), None),
                                what="the agent of a restart"))
        assert_gone_within(started[:-1], 20, reap=False)
    # Started on the main loop's thread by the page's call: not tied to a
    # thread that ends before the shell does.
    time.sleep(5)
    assert running_agents(station) == [started[-1]]

    shell.proc.kill()
    assert shell.wait_exit(20) == -signal.SIGKILL
    assert_gone_within(started, GONE_WITHIN, reap=True)
    assert running_agents(station) == []
    assert_one_agent_on_a_new_start(desktop, station)


# What an agent starts goes with it. The stand-in agent starts `sleep <token>`
# as its helper; the token tells this test's helpers from any other process.
def helper_token():
    return f"86400.{os.getpid()}{time.monotonic_ns() % 100000:05d}"


def running_helpers(token):
    """The live processes, anywhere on the machine, that run this test's helper."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            argv = Path(f"/proc/{entry}/cmdline").read_bytes().split(b"\0")[:2]
        except OSError:
            continue
        if argv == [b"sleep", token.encode()] and process_state(int(entry)) not in (None, "Z"):
            found.append(int(entry))
    return found


def assert_no_helper_left(token):
    """Within the bound no helper of the token runs; those left to this process
    (its subreaper) as zombies are reaped. A helper found alive is killed after
    the count, so that no test leaves one running."""
    seen = set()
    deadline = time.monotonic() + GONE_WITHIN
    while True:
        left = running_helpers(token)
        seen.update(left)
        reap_ours(seen)
        if not left:
            return
        if time.monotonic() > deadline:
            for pid in left:
                os.kill(pid, signal.SIGKILL)
            raise AssertionError(f"{len(left)} helper(s) left after {GONE_WITHIN} s: {left}")
        time.sleep(0.05)


def end_the_shell(desktop, shell, window, way):
    if way == "salir":
        end_by_salir(desktop, shell, window)
        return 0
    if way == "display-loss":
        desktop.procs["xvfb"].kill()
        return 1
    shell.proc.send_signal(getattr(signal, way))
    return 0


@pytest.mark.parametrize("way", ["salir", "SIGTERM", "SIGINT", "SIGHUP", "display-loss"])
def test_every_way_out_ends_what_the_agent_started(station, way):
    token = helper_token()
    desktop = Desktop()
    try:
        shell, window, agent = start(desktop, station, env={"DEV_AGENT_HELPER": token})
        wait_for(lambda: len(running_helpers(token)) == 1, what="the agent's helper")
        code = end_the_shell(desktop, shell, window, way)
        assert shell.wait_exit(20) == code
        assert_gone_within([agent], GONE_WITHIN, reap=False)
        assert_no_helper_left(token)
    finally:
        desktop.close()


def test_a_restart_from_the_page_ends_what_the_old_agent_started(desktop, station):
    token = helper_token()
    log = desktop.home / "requests.log"
    shell, window, agent = start(desktop, station, env={"DEV_AGENT_REQUEST_LOG": str(log),
                                                        "DEV_AGENT_HELPER": token})
    wait_for(lambda: log.exists() and "GET /api/status" in log.read_text(), timeout=60,
             what="the dashboard's first load")
    helpers = wait_for(lambda: running_helpers(token) if len(running_helpers(token)) == 1 else None,
                       what="the first agent's helper")
    geometry = desktop.x("xdotool", "getwindowgeometry", "--shell", str(window)).stdout
    at = dict(line.split("=", 1) for line in geometry.split())
    button = int(at["X"]) + 125, int(at["Y"]) + 90
    started = [agent]
    try:
        for _ in range(3):
            click(desktop, button, 1)
            started.append(wait_for(lambda: next((p for p in running_agents(station) if p not in started), None),
                                    what="the agent of a restart"))
            new = wait_for(lambda: next((p for p in running_helpers(token) if p not in helpers), None),
                           what="the new agent's helper")
            assert_gone_within(helpers, GONE_WITHIN, reap=True)
            assert running_helpers(token) == [new]
            helpers = [new]
        shell.proc.send_signal(signal.SIGTERM)
        assert shell.wait_exit(20) == 0
        assert_gone_within(started, GONE_WITHIN, reap=False)
    finally:
        assert_no_helper_left(token)


def test_an_agent_that_ends_by_itself_takes_what_it_started_along(station):
    token = helper_token()
    desktop = Desktop()
    try:
        shell, window, agent = start(desktop, station, env={"DEV_AGENT_HELPER": token,
                                                            "DEV_AGENT_EXIT_AFTER_MS": "15000"})
        wait_for(lambda: len(running_helpers(token)) == 1, what="the agent's helper")
        # The watcher finds the end within its period; the helper goes with it,
        # while the shell runs on.
        assert_gone_within([agent], 60, reap=False)
        assert_no_helper_left(token)
        assert shell.proc.poll() is None
        shell.proc.send_signal(signal.SIGTERM)
        assert shell.wait_exit(20) == 0
    finally:
        assert_no_helper_left(token)
        desktop.close()
