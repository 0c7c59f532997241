#!/usr/bin/env python3
"""The shell next to a bare WebKitGTK window that shows the same dashboard
(bare-window), both under one desktop (Xvfb, openbox, trayer, a session bus),
each run in a fresh home folder, runs alternating shell, bare, shell, bare.

  startup   exec -> the page's first GET /api/status (from the agent's request
            log); memory (PSS, anonymous, RSS) 3 s after it, process by process
  handover  the agent writes its port line only after the page has loaded and
            waits: the port line's write -> the page's first GET /api/status;
            a run whose web process was still busy before the port line is
            dropped, repeated and counted
  idle      CPU seconds of the UI, web and network processes over 60 s of the
            dashboard refreshing, from 3 s after the first status

Figures are medians with their spread (lowest to highest) and ratios shell / bare.
Only the processes a run started are ended, each by its id.

Usage: bench/startup/run.py [startup|handover|idle|all] [--runs N] [--idle-seconds S]
       (needs a build in build/)
"""
import argparse
import os
import shutil
import signal
import statistics
import sys
import tempfile
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "system"))
from harness import BIN_DIR, Desktop, children  # noqa: E402

SIDES = {"shell": BIN_DIR / "orvel-agent-shell", "bare": BIN_DIR / "bare-window"}
KINDS = {"WebKitWebProces": "web", "WebKitNetworkPr": "network", "Orvel Agent": "agent"}
TICK = os.sysconf("SC_CLK_TCK")
SETTLE = 3.0


class LogPipe:
    """A named pipe the agent appends lines to; each line is stamped as it arrives."""

    def __init__(self, path):
        self.path = path
        os.mkfifo(path)
        # Read and write: the agent's opens never block and its closes never end the stream.
        self.fd = os.open(path, os.O_RDWR)
        self.lines = []
        self.cond = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        rest = b""
        while True:
            try:
                data = os.read(self.fd, 65536)
            except OSError:
                return
            if not data:
                return
            now = time.monotonic_ns()
            rest += data
            *done, rest = rest.split(b"\n")
            with self.cond:
                self.lines += [(now, line.decode(errors="replace")) for line in done]
                self.cond.notify_all()

    def wait(self, predicate, timeout=60.0):
        """The stamp of the first line that satisfies predicate."""
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                for stamp, line in self.lines:
                    if predicate(line):
                        return stamp
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TimeoutError("no matching line in the agent's log")
                self.cond.wait(left)

    def close(self):
        os.close(self.fd)


def stat_fields(pid):
    text = Path(f"/proc/{pid}/stat").read_text()
    return text.rsplit(")", 1)[1].split()


def start_time(pid):
    try:
        return int(stat_fields(pid)[19])
    except (OSError, IndexError):
        return None


def tree(pid):
    """pid and its descendants, each with its start time, so that a pid the
    system hands out again is never mistaken for ours."""
    out = []
    for p in descendants(pid):
        t = start_time(p)
        if t is not None:
            out.append((p, t))
    return out


def descendants(pid):
    return [pid] + [d for c in children(pid) for d in descendants(c)]


def kind(pid, root):
    if pid == root:
        return "ui"
    try:
        comm = Path(f"/proc/{pid}/comm").read_text().strip()
    except OSError:
        return "gone"
    return KINDS.get(comm, comm)


def memory(pid):
    fields = {}
    try:
        for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
            key, _, rest = line.partition(":")
            if key in ("Pss", "Pss_Anon", "Rss"):
                fields[key] = int(rest.split()[0])
    except OSError:
        pass
    return fields


def cpu_seconds(pid):
    try:
        f = stat_fields(pid)
        return (int(f[11]) + int(f[12])) / TICK
    except (OSError, IndexError):
        return None


class Run:
    """One start of one side, in a fresh home folder."""

    def __init__(self, desktop, side, port_delay_ms=None):
        self.home = Path(tempfile.mkdtemp(prefix=f"bench-{side}-"))
        self.requests = LogPipe(self.home / "requests.fifo")
        self.announces = LogPipe(self.home / "announce.fifo")
        env = dict(desktop.env)
        env.update(HOME=str(self.home), XDG_CONFIG_HOME=str(self.home / ".config"),
                   XDG_DATA_HOME=str(self.home / ".local/share"), XDG_CACHE_HOME=str(self.home / ".cache"),
                   DEV_AGENT_REQUEST_LOG=str(self.requests.path), DEV_AGENT_ANNOUNCE_LOG=str(self.announces.path))
        if port_delay_ms:
            env["DEV_AGENT_PORT_DELAY_MS"] = str(port_delay_ms)
        self.started = time.monotonic_ns()
        self.proc = desktop.start(f"bench-{side}", [str(SIDES[side])], env=env, cwd=self.home)
        self.desktop = desktop
        self.side = side
        self.known = {}

    def first_status(self):
        return self.requests.wait(lambda line: line.startswith("GET /api/status "))

    def processes(self):
        """Every process of the run by kind; remembered for the clean-up."""
        found = tree(self.proc.pid)
        self.known.update(found)
        return [(p, kind(p, self.proc.pid)) for p, _ in found]

    def stop(self):
        self.processes()
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except Exception:
                self.proc.kill()
                self.proc.wait()
        self.desktop.procs.pop(f"bench-{self.side}", None)
        for pid, started in self.known.items():
            if pid != self.proc.pid and start_time(pid) == started:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
        self.requests.close()
        self.announces.close()
        shutil.rmtree(self.home, ignore_errors=True)


def alternate(runs):
    for i in range(runs):
        yield i, "shell"
        yield i, "bare"


def spread(values):
    return f"{statistics.median(values):8.1f} ({min(values):.1f} to {max(values):.1f})"


def ratio_line(name, unit, figures):
    shell, bare = figures["shell"], figures["bare"]
    if not shell or not bare:
        return
    r = statistics.median(shell) / statistics.median(bare) if statistics.median(bare) else float("nan")
    print(f"  {name:<34} shell {spread(shell)} {unit}   bare {spread(bare)} {unit}   shell / bare {r:.2f} x")


def startup(desktop, runs):
    print(f"startup: exec -> first GET /api/status, and memory {SETTLE:.0f} s after it; "
          f"{runs} runs a side, alternating")
    exec_ms = {"shell": [], "bare": []}
    mem = {side: {} for side in SIDES}
    for i, side in alternate(runs):
        run = Run(desktop, side)
        try:
            status = run.first_status()
            exec_ms[side].append((status - run.started) / 1e6)
            time.sleep(max(0.0, SETTLE - (time.monotonic_ns() - status) / 1e9))
            per_kind = {}
            for pid, k in run.processes():
                m = memory(pid)
                slot = per_kind.setdefault(k, {"Pss": 0, "Pss_Anon": 0, "Rss": 0, "count": 0})
                for key in ("Pss", "Pss_Anon", "Rss"):
                    slot[key] += m.get(key, 0)
                slot["count"] += 1
            for k, v in per_kind.items():
                mem[side].setdefault(k, []).append(v)
            listing = ", ".join(f"{k} {v['Pss'] / 1024:.1f}" + (f" x{v['count']}" if v["count"] > 1 else "")
                                for k, v in sorted(per_kind.items()))
            print(f"  run {i + 1} {side:<5} exec -> status {exec_ms[side][-1]:6.0f} ms; PSS MiB: {listing}")
        finally:
            run.stop()
    ratio_line("exec -> first status", "ms", exec_ms)
    kinds = sorted({k for side in SIDES for k in mem[side]})
    # PSS shares library pages with every other process that maps them, other
    # programs' web views too; anonymous memory and RSS do not move with them.
    for key, label in (("Pss", "PSS"), ("Pss_Anon", "anonymous PSS"), ("Rss", "RSS")):
        for k in kinds:
            ratio_line(f"{label} {k}", "MiB", {s: [v[key] / 1024 for v in mem[s].get(k, [])] for s in SIDES})
        total = {}
        for s in SIDES:
            n = len(exec_ms[s])
            total[s] = [sum(mem[s][k][i][key] for k in mem[s] if k != "agent" and i < len(mem[s][k])) / 1024
                        for i in range(n)]
        ratio_line(f"{label} UI + web + network", "MiB", total)
    return exec_ms


class WebCpu:
    """The CPU seconds of a run's web processes, sampled every 100 ms until stopped."""

    def __init__(self, run):
        self.samples = []  # (monotonic ns, CPU s)
        self.stopped = threading.Event()
        self.run = run
        self.thread = threading.Thread(target=self._sample, daemon=True)
        self.thread.start()

    def stop(self):
        self.stopped.set()
        self.thread.join()

    def _sample(self):
        while not self.stopped.wait(0.1):
            pids = [p for p, k in self.run.processes() if k == "web"]
            if pids:
                self.samples.append((time.monotonic_ns(), sum(cpu_seconds(p) or 0.0 for p in pids)))

    def quiet_before(self, stamp):
        """The web process's CPU seconds over the QUIET_WINDOW before stamp, or
        None when it had not been running that long."""
        self.stop()
        start = stamp - int(QUIET_WINDOW * 1e9)
        before = [cpu for t, cpu in self.samples if t <= start]
        until = [cpu for t, cpu in self.samples if t <= stamp]
        if not before or not until:
            return None
        return until[-1] - before[-1]


# The premise of a hand-over run: the page had loaded and was only polling for
# the port when the port line came. A loading page keeps its web process busy;
# one that polls every 200 ms barely uses it.
QUIET_WINDOW = 2.0
QUIET_CPU = 0.1


def handover(desktop, runs, delay_ms):
    print(f"handover: the agent writes its port line {delay_ms} ms after its start; "
          f"port line written -> first GET /api/status; {runs} runs a side, alternating; a run whose web "
          f"process used {QUIET_CPU} CPU s or more in the {QUIET_WINDOW:.0f} s before the port line (the page "
          f"not yet loaded and waiting) is repeated, up to {runs} times a side")
    figures = {"shell": [], "bare": []}
    repeated = {"shell": 0, "bare": 0}
    attempt = 0
    while any(len(figures[s]) < runs and repeated[s] < runs for s in SIDES):
        attempt += 1
        for side in SIDES:
            if len(figures[side]) >= runs or repeated[side] >= runs:
                continue
            run = Run(desktop, side, port_delay_ms=delay_ms)
            cpu = WebCpu(run)
            try:
                written = run.announces.wait(lambda line: line.startswith("PORT="), timeout=60 + delay_ms / 1000)
                busy = cpu.quiet_before(written)
                status = run.first_status()
                ms = (status - written) / 1e6
                if busy is None or busy >= QUIET_CPU:
                    repeated[side] += 1
                    what = "no web process yet" if busy is None else f"web process busy, {busy:.2f} CPU s"
                    print(f"  run {attempt} {side:<5} {ms:6.1f} ms  dropped: {what} before the port line")
                    continue
                figures[side].append(ms)
                print(f"  run {attempt} {side:<5} {ms:6.1f} ms  (web process {busy:.2f} CPU s before the port line)")
            finally:
                cpu.stop()
                run.stop()
    ratio_line("port line -> first status", "ms", figures)
    print(f"  runs dropped and repeated, the page not yet waiting: shell {repeated['shell']}, bare {repeated['bare']}")
    for side in SIDES:
        if len(figures[side]) < runs:
            print(f"  note: {side} has {len(figures[side])} of {runs} runs: raise --port-delay-ms")


def idle(desktop, runs, seconds):
    print(f"idle: CPU seconds over {seconds:.0f} s of the dashboard refreshing, from {SETTLE:.0f} s after the "
          f"first status; {runs} runs a side, alternating")
    figures = {side: {} for side in SIDES}
    for i, side in alternate(runs):
        run = Run(desktop, side)
        try:
            status = run.first_status()
            time.sleep(max(0.0, SETTLE - (time.monotonic_ns() - status) / 1e9))
            before = {pid: (k, cpu_seconds(pid)) for pid, k in run.processes()}
            time.sleep(seconds)
            per_kind = {}
            for pid, k in run.processes():
                now = cpu_seconds(pid)
                was = before.get(pid, (k, 0.0))[1] or 0.0
                if now is not None:
                    per_kind[k] = per_kind.get(k, 0.0) + now - was
            for k, v in per_kind.items():
                figures[side].setdefault(k, []).append(v)
            listing = ", ".join(f"{k} {v:.2f}" for k, v in sorted(per_kind.items()))
            print(f"  run {i + 1} {side:<5} CPU s: {listing}")
        finally:
            run.stop()
    for k in sorted({k for s in SIDES for k in figures[s]}):
        ratio_line(f"CPU s {k}", "s", {s: figures[s].get(k, []) for s in SIDES})
    total = {s: [sum(figures[s][k][i] for k in figures[s] if k != "agent") for i in range(runs)] for s in SIDES}
    ratio_line("CPU s UI + web + network", "s", total)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("what", nargs="?", default="all", choices=["startup", "handover", "idle", "all"])
    parser.add_argument("--runs", type=int, help="runs a side (default: 5; 7 for handover; 3 for idle)")
    parser.add_argument("--idle-seconds", type=float, default=60.0)
    parser.add_argument("--port-delay-ms", type=int, default=15000,
                        help="when the agent writes its port line in the handover runs")
    args = parser.parse_args()
    for exe in SIDES.values():
        if not exe.exists():
            sys.exit(f"{exe} is missing: build first (cmake --build --preset default)")
    print(f"{os.cpu_count()} cores; load average {' '.join(f'{x:.1f}' for x in os.getloadavg())}")
    desktop = Desktop(tray=True)
    try:
        if args.what in ("startup", "all"):
            exec_ms = startup(desktop, args.runs or 5)
            slowest = max(exec_ms["shell"] + exec_ms["bare"])
            if args.what == "all" and slowest > args.port_delay_ms * 0.8:
                print(f"  note: a start took {slowest:.0f} ms, close to the hand-over's port delay")
        if args.what in ("handover", "all"):
            handover(desktop, args.runs or 7, args.port_delay_ms)
        if args.what in ("idle", "all"):
            idle(desktop, args.runs or 3, args.idle_seconds)
    finally:
        desktop.close()
    print(f"load average at the end {' '.join(f'{x:.1f}' for x in os.getloadavg())}")


if __name__ == "__main__":
    main()
