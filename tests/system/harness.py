"""The display stack for system tests: Xvfb, openbox, trayer and a session
bus, each test in its own, with a fresh home folder so that log-in entries and
web view data never touch the machine's own."""
import os
import queue
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import time
from pathlib import Path

BIN_DIR = Path(os.environ.get("BIN_DIR", Path(__file__).resolve().parents[2] / "build" / "bin"))
ARTIFACTS_DIR = Path(os.environ.get("ARTIFACTS_DIR", BIN_DIR.parent / "test-artifacts"))
SHELL = BIN_DIR / "orvel-agent-shell"
AGENT = BIN_DIR / "app-image" / "Orvel Agent" / "Orvel Agent"


def wait_for(predicate, timeout=60.0, interval=0.05, what="condition"):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(interval)
    raise AssertionError(f"timed out after {timeout} s waiting for {what}")


def read_line(stream, timeout=60.0, what="a line"):
    """One line, waited for at most `timeout`: a pipe's end may never come while
    any process that inherited its write end lives on."""
    lines = queue.Queue()
    threading.Thread(target=lambda: lines.put(stream.readline()), daemon=True).start()
    try:
        return lines.get(timeout=timeout)
    except queue.Empty:
        raise AssertionError(f"timed out after {timeout} s waiting for {what}") from None


class Desktop:
    def __init__(self, tray=True):
        self.home = Path(tempfile.mkdtemp(prefix="system-home-"))
        self.procs = {}
        self.env = dict(os.environ)
        for key in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"):
            self.env.pop(key, None)
        self.env.update(
            HOME=str(self.home),
            XDG_CONFIG_HOME=str(self.home / ".config"),
            XDG_DATA_HOME=str(self.home / ".local/share"),
            XDG_CACHE_HOME=str(self.home / ".cache"),
            XDG_RUNTIME_DIR=str(self.home / "run"),
            NO_AT_BRIDGE="1",
        )
        (self.home / "run").mkdir(mode=0o700)
        self._start_x()
        self._start_bus()
        self._start_window_manager()
        if tray:
            self.start_tray()

    def _start_window_manager(self, attempts=3):
        """openbox, once it manages the screen. On a busy machine it may take
        minutes to answer; now and then it ends at start (seen on a loaded
        2-core machine, exit code 1), and then it is started again: the window
        manager is the test's scenery, not what it tests."""
        said = []
        for attempt in range(attempts):
            log_path = self.home / f"openbox-{attempt}.log"
            with open(log_path, "wb") as log:
                openbox = self.start("openbox", ["openbox"], stderr=log)

            def managed():
                if openbox.poll() is not None:
                    return "ended"
                return "up" if self.x("wmctrl", "-m").returncode == 0 else None
            try:
                if wait_for(managed, timeout=180, interval=0.2, what="the window manager") == "up":
                    return
            except BaseException:
                self.close()
                raise
            said.append(f"exit code {openbox.returncode}: {log_path.read_text(errors='replace').strip()}")
        self.close()
        raise AssertionError("openbox ended at each start: " + "; ".join(said))

    def _start_x(self):
        # ORVEL_TEST_DISPLAYS="100-199" keeps to a range on a shared machine: the
        # first display there that no X server holds. Without it, Xvfb picks
        # the lowest free display itself (-displayfd).
        wanted = os.environ.get("ORVEL_TEST_DISPLAYS", "").strip()
        if not wanted:
            read, write = os.pipe()
            self.procs["xvfb"] = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x900x24", "-nolisten", "tcp"],
                pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.close(write)
            with os.fdopen(read) as f:
                number = read_line(f, what="Xvfb's display number").strip()
            self.env["DISPLAY"] = f":{number}"
            return
        low, _, high = wanted.partition("-")
        for n in range(int(low), int(high or low) + 1):
            lock = Path(f"/tmp/.X{n}-lock")
            if lock.exists() or Path(f"/tmp/.X11-unix/X{n}").exists():
                continue
            xvfb = subprocess.Popen(["Xvfb", f":{n}", "-screen", "0", "1280x900x24", "-nolisten", "tcp"],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

            # Up once its lock file names it and its socket is there; another
            # server that took the display first makes it end instead.
            def up(xvfb=xvfb, lock=lock, n=n):
                if xvfb.poll() is not None:
                    return "ended"
                try:
                    ours = int(lock.read_text().strip()) == xvfb.pid
                except (OSError, ValueError):
                    return None
                return "up" if ours and Path(f"/tmp/.X11-unix/X{n}").exists() else None

            if wait_for(up, what=f"Xvfb on :{n}") == "up":
                self.procs["xvfb"] = xvfb
                self.env["DISPLAY"] = f":{n}"
                return
        raise RuntimeError(f"no display of ORVEL_TEST_DISPLAYS={wanted} could be started")

    def _start_bus(self):
        out = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
                             env=self.env, capture_output=True, text=True, check=True, timeout=60).stdout.split()
        self.env["DBUS_SESSION_BUS_ADDRESS"], self.bus_pid = out[0], int(out[1])

    def start(self, name, argv, **kw):
        proc = subprocess.Popen(argv, env=kw.pop("env", self.env), stdout=kw.pop("stdout", subprocess.DEVNULL),
                                stderr=kw.pop("stderr", subprocess.DEVNULL), **kw)
        self.procs[name] = proc
        return proc

    def start_tray(self):
        self.start("trayer", ["trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                              "--height", "32", "--SetDockType", "true"])
        wait_for(lambda: self.find_windows(class_name="trayer") or None, timeout=180, what="the tray host")

    def stop(self, name):
        proc = self.procs.pop(name, None)
        if proc and proc.poll() is None:
            proc.terminate()
            try:
                proc.wait(5)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()

    def x(self, *argv, timeout=60):
        return subprocess.run(list(argv), env=self.env, capture_output=True, text=True, timeout=timeout)

    def find_windows(self, name=None, class_name=None, visible_only=False):
        argv = ["xdotool", "search"]
        if visible_only:
            argv.append("--onlyvisible")
        argv += ["--class", class_name] if class_name else ["--name", f"^{name}$"]
        r = self.x(*argv)
        return [int(w) for w in r.stdout.split()] if r.returncode == 0 else []

    def window_size(self, window):
        g = self.x("xwininfo", "-id", str(window)).stdout
        return int(re.search(r"Width: (\d+)", g)[1]), int(re.search(r"Height: (\d+)", g)[1])

    def screenshot(self, name):
        ARTIFACTS_DIR.mkdir(parents=True, exist_ok=True)
        path = ARTIFACTS_DIR / f"{name}.png"
        self.x("import", "-window", "root", str(path))
        return path

    def close(self):
        for name in list(self.procs)[::-1]:
            self.stop(name)
        try:
            os.kill(self.bus_pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        shutil.rmtree(self.home, ignore_errors=True)


class Shell:
    """The shell started from a folder of its own, like an installed station."""

    def __init__(self, desktop, exe=SHELL, env=None, cwd=None):
        self.desktop = desktop
        self.exe = Path(exe)
        self.stderr_path = desktop.home / f"shell-{time.monotonic_ns()}.err"
        self._stderr = open(self.stderr_path, "wb")
        self.proc = desktop.start("shell", [str(self.exe)], env={**desktop.env, **(env or {})},
                                  stderr=self._stderr, cwd=cwd or desktop.home)

    def stderr(self):
        self._stderr.flush()
        return self.stderr_path.read_text(errors="replace")

    def wait_window(self, title="Orvel Agent", timeout=60):
        return wait_for(lambda: self.desktop.find_windows(name=title, visible_only=True), timeout,
                        what=f"window {title!r}")[0]

    def wait_exit(self, timeout=60):
        return self.proc.wait(timeout)

    def agents(self):
        """The shell's live agent children."""
        def is_agent(pid):
            try:
                return Path(os.readlink(f"/proc/{pid}/exe")) == AGENT.resolve()
            except OSError:
                return False
        return [c for c in children(self.proc.pid) if is_agent(c) and process_state(c) not in (None, "Z")]

    def stop(self):
        """Kills the shell and, since a kill is not "Salir", the agents it leaves behind."""
        left = self.agents()
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        for pid in left:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        self._stderr.close()


def children(pid):
    try:
        return [int(c) for c in Path(f"/proc/{pid}/task/{pid}/children").read_text().split()]
    except OSError:
        return []


def process_state(pid):
    try:
        return Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0]
    except OSError:
        return None
