"""What the supervision tests need beyond harness.py: the window tree with
absolute positions, the icons docked in the tray host, the shell's tray menu
while it is open, and the shell's child processes."""
from __future__ import annotations

import os
import re
import shutil
import signal
import subprocess
import time
from dataclasses import dataclass, field
from pathlib import Path

from harness import SHELL, process_state, wait_for


@dataclass
class XWindow:
    id: int
    name: str | None
    wm_class: tuple
    width: int
    height: int
    x: int  # absolute
    y: int
    children: list = field(default_factory=list)

    @property
    def center(self):
        return self.x + self.width // 2, self.y + self.height // 2

    def walk(self):
        yield self
        for c in self.children:
            yield from c.walk()


_LINE = re.compile(r"^(?P<indent>\s*)(?P<id>0x[0-9a-f]+) (?P<rest>.*?)\s+(?P<w>\d+)x(?P<h>\d+)"
                   r"[+-]-?\d+[+-]-?\d+\s+\+(?P<x>-?\d+)\+(?P<y>-?\d+)$")


def window_tree(desktop) -> XWindow:
    root = XWindow(0, None, (), 0, 0, 0, 0)
    stack = [(-1, root)]
    for line in desktop.x("xwininfo", "-root", "-tree").stdout.splitlines():
        m = _LINE.match(line)
        if not m:
            continue
        rest = m["rest"]
        name = re.match(r'^"(.*)":', rest)
        cls = tuple(re.findall(r'"([^"]*)"', rest[rest.index("("):])) if "(" in rest else ()
        w = XWindow(int(m["id"], 16), name[1] if name else None, cls, int(m["w"]), int(m["h"]),
                    int(m["x"]), int(m["y"]))
        depth = len(m["indent"])
        while stack[-1][0] >= depth:
            stack.pop()
        stack[-1][1].children.append(w)
        stack.append((depth, w))
    return root


def tray_icons(desktop) -> list[XWindow]:
    """The clients docked in trayer's panel (each sits in a socket window of trayer's)."""
    icons = []
    for panel in (w for w in window_tree(desktop).walk() if w.name == "panel" and "trayer" in w.wm_class):
        for socket in panel.children:
            icons.extend(c for c in socket.children if c.width > 1 and c.height > 1)
    return icons


def is_viewable(desktop, window_id) -> bool:
    return "Map State: IsViewable" in desktop.x("xwininfo", "-id", str(window_id)).stdout


def click(desktop, xy, button=1):
    desktop.x("xdotool", "mousemove", str(xy[0]), str(xy[1]), "click", str(button))


def press(desktop, xy, button):
    desktop.x("xdotool", "mousemove", str(xy[0]), str(xy[1]), "mousedown", str(button))


def release(desktop, button):
    desktop.x("xdotool", "mouseup", str(button))


def request_close(desktop, window_id):
    """A close request as the window manager sends it: WM_DELETE_WINDOW."""
    desktop.x("wmctrl", "-i", "-c", hex(window_id))


class Tray:
    """The shell's tray icon and menu, found by the shell's window class."""

    def __init__(self, desktop, shell, window_id):
        self.desktop = desktop
        self.wm_class = shell.exe.name  # GTK names the class after the program
        self.window_id = window_id

    def icon(self, timeout=60) -> XWindow:
        """The docked icon once it is shown and has stayed in one place: a
        tray host under load maps and moves a new icon after it docks it."""
        seen = []

        def find():
            icons = [w for w in tray_icons(self.desktop) if self.wm_class in w.wm_class]
            here = icons[0] if icons and is_viewable(self.desktop, icons[0].id) else None
            place = here and (here.id, here.x, here.y, here.width, here.height)
            settled = place is not None and seen[-1:] == [place]
            seen.append(place)
            if not settled:
                time.sleep(0.25)
            return here if settled else None
        return wait_for(find, timeout, what="the tray icon")

    def menu(self) -> XWindow | None:
        """The menu while it is open: a shown top-level window of the shell besides "main"."""
        shown = set(self.desktop.find_windows(class_name=f"^{re.escape(self.wm_class)}$", visible_only=True))
        tops = [w for w in window_tree(self.desktop).children
                if w.id in shown and w.id != self.window_id and w.width > 1]
        return tops[0] if tops else None

    def wait_menu(self, timeout=60) -> XWindow:
        return wait_for(self.menu, timeout, what="the tray menu")

    def open_menu(self, timeout=120) -> XWindow:
        """A right click on the icon, repeated where the icon is now while no
        menu shows, as a person clicks again: under load the first click may
        land while the host is still placing the icon, or while another
        client holds the pointer so that the menu cannot take it."""
        deadline = time.monotonic() + timeout
        while True:
            click(self.desktop, self.icon().center, 3)
            try:
                return wait_for(self.menu, 10, what="the tray menu")
            except AssertionError:
                if time.monotonic() > deadline:
                    raise

    def item(self, index, count=2):
        """The centre of the menu's item at index, items being of equal height."""
        m = self.wait_menu()
        return m.x + m.width // 2, m.y + int(m.height * (index + 0.5) / count)


def live_children(pid) -> list[int]:
    kids = []
    try:
        for tid in os.listdir(f"/proc/{pid}/task"):
            kids += [int(k) for k in Path(f"/proc/{pid}/task/{tid}/children").read_text().split()]
    except OSError:
        pass
    return [k for k in kids if process_state(k) not in (None, "Z")]


def cmdline(pid) -> list[str]:
    return [a.decode() for a in Path(f"/proc/{pid}/cmdline").read_bytes().split(b"\0")[:-1]]


AGENT_TAIL = "/app-image/Orvel Agent/Orvel Agent"


def agents_of(shell) -> list[int]:
    """The shell's live agents (the web view's own helpers are children too)."""
    out = []
    for pid in live_children(shell.proc.pid):
        try:
            if cmdline(pid)[0].endswith(AGENT_TAIL):
                out.append(pid)
        except (OSError, IndexError):
            pass
    return out


def minimize(desktop, window_id):
    desktop.x("xdotool", "windowminimize", str(window_id))


def kill(pids):
    for pid in pids:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


def copy_shell(folder: Path, with_agent: bool) -> Path:
    """The shell copied into folder, with the stand-in agent below it or without."""
    folder.mkdir(parents=True, exist_ok=True)
    exe = folder / SHELL.name
    shutil.copy2(SHELL, exe)
    # The web process extension is part of the installed shell.
    shutil.copytree(SHELL.parent / "web-process", folder / "web-process")
    if with_agent:
        shutil.copytree(SHELL.parent / "app-image", folder / "app-image")
    return exe


ICON_32 = Path(__file__).resolve().parents[2] / "shell" / "icons" / "icon-32.rgba"


def docked_pixels(desktop, icon: XWindow) -> bytes | None:
    """The docked icon's window as the screen shows it: RGB rows, top to bottom;
    None when the host resized it since it was found."""
    r = subprocess.run(["import", "-window", str(icon.id), "-depth", "8", "rgb:-"], env=desktop.env,
                       capture_output=True, timeout=60)
    assert r.returncode == 0, r.stderr
    return r.stdout if len(r.stdout) == icon.width * icon.height * 3 else None


def as_docked(rgba: bytes, size: int, width: int, height: int, background) -> bytes:
    """A square RGBA image as the tray host shows it in a window of that size:
    at its own size, centred (cut where the window is smaller), blended over
    the host's background."""
    dx, dy = (size - width) // 2, (size - height) // 2
    out = bytearray()
    for y in range(height):
        for x in range(width):
            sx, sy = x + dx, y + dy
            if 0 <= sx < size and 0 <= sy < size:
                i = (sy * size + sx) * 4
                a = rgba[i + 3]
                out += bytes((rgba[i + c] * a + background[c] * (255 - a) + 127) // 255 for c in range(3))
            else:
                out += bytes(background)
    return bytes(out)


def transparent_background(rgba: bytes, size: int, shown: bytes, width: int, height: int):
    """The host's background colour, read where the image is fully transparent."""
    dx, dy = (size - width) // 2, (size - height) // 2
    for y in range(height):
        for x in range(width):
            sx, sy = x + dx, y + dy
            if 0 <= sx < size and 0 <= sy < size and rgba[(sy * size + sx) * 4 + 3] == 0:
                i = (y * width + x) * 3
                return tuple(shown[i:i + 3])
    raise AssertionError("the image has no transparent pixel to read the background at")


def difference(a: bytes, b: bytes):
    """The mean difference per channel, and the share of channels off by more than 16."""
    assert len(a) == len(b)
    d = [abs(x - y) for x, y in zip(a, b)]
    return sum(d) / len(d), sum(1 for x in d if x > 16) / len(d)


def mirrored(rgba: bytes, size: int) -> bytes:
    rows = [rgba[y * size * 4:(y + 1) * size * 4] for y in range(size)]
    return b"".join(b"".join(row[x * 4:x * 4 + 4] for x in reversed(range(size))) for row in rows)
