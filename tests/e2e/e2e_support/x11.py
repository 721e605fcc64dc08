"""Looking at and driving windows on the virtual display with xdotool, xwininfo and xprop."""

from __future__ import annotations

import ctypes
import ctypes.util
import re
import subprocess
import time
from dataclasses import dataclass
from pathlib import Path


@dataclass(frozen=True)
class Geometry:
    x: int  # absolute position of the window's content area on the screen
    y: int
    width: int
    height: int


class X11:
    def __init__(self, env: dict[str, str]) -> None:
        self.env = env

    def _run(self, *argv: str, timeout: float = 10) -> str:
        result = subprocess.run(argv, env=self.env, capture_output=True, text=True, timeout=timeout)
        return result.stdout

    def visible_windows(self, name_pattern: str) -> list[int]:
        """Visible windows whose name matches, largest first. GTK's 1 x 1 helper windows are left out: once a
        drag has run, GTK maps one off screen at -99, -99 and names it after the application, so it would
        otherwise pass for the main window (and get its close request)."""
        out = self._run("xdotool", "search", "--onlyvisible", "--name", name_pattern)
        sized = []
        for window in (int(line) for line in out.split()):
            try:
                geometry = self.geometry(window)
            except RuntimeError:
                continue  # gone meanwhile
            if geometry.width > 1 or geometry.height > 1:
                sized.append((geometry.width * geometry.height, window))
        return [window for _, window in sorted(sized, key=lambda pair: -pair[0])]

    def windows_of_class(self, class_pattern: str) -> list[int]:
        """Visible windows whose WM_CLASS class matches (some programs name their windows in a text encoding
        that xdotool's name search cannot read)."""
        out = self._run("xdotool", "search", "--onlyvisible", "--class", class_pattern)
        return [int(line) for line in out.split()]

    def wait_window(self, name_pattern: str, timeout: float) -> int | None:
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = self.visible_windows(name_pattern)
            if found:
                return found[0]
            time.sleep(0.2)
        return None

    def geometry(self, window: int) -> Geometry:
        out = self._run("xwininfo", "-id", str(window))

        def field(label: str) -> int:
            match = re.search(rf"{label}:\s+(-?\d+)", out)
            if not match:
                raise RuntimeError(f"xwininfo gave no {label!r} for window {window}: {out!r}")
            return int(match[1])

        return Geometry(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"))

    def screen_size(self) -> tuple[int, int]:
        out = self._run("xwininfo", "-root")
        width, height = re.search(r"Width:\s+(\d+)", out), re.search(r"Height:\s+(\d+)", out)
        if not width or not height:
            raise RuntimeError(f"xwininfo gave no size for the root window: {out!r}")
        return int(width[1]), int(height[1])

    def minimum_size(self, window: int) -> tuple[int, int] | None:
        out = self._run("xprop", "-id", str(window), "WM_NORMAL_HINTS")
        match = re.search(r"minimum size: (\d+) by (\d+)", out)
        return (int(match[1]), int(match[2])) if match else None

    def wm_class(self, window: int) -> list[str]:
        """The instance and class names of WM_CLASS, which desktops match to a desktop entry's StartupWMClass."""
        out = self._run("xprop", "-id", str(window), "WM_CLASS")
        return re.findall(r'"([^"]*)"', out)

    def title(self, window: int) -> str | None:
        out = self._run("xprop", "-id", str(window), "_NET_WM_NAME")
        match = re.search(r'= "(.*)"$', out.strip())
        return match[1] if match else None

    def activate(self, window: int) -> None:
        # Not --sync: it can wait for ever when the window manager keeps the focus where it is.
        self._run("xdotool", "windowactivate", str(window))
        self._run("xdotool", "windowfocus", str(window))
        time.sleep(0.3)

    def move(self, window: int, x: int, y: int) -> None:
        self._run("xdotool", "windowmove", str(window), str(x), str(y))
        time.sleep(0.3)

    def resize(self, window: int, width: int, height: int) -> None:
        self._run("xdotool", "windowsize", str(window), str(width), str(height))

    def key(self, *keys: str) -> None:
        """Keys with the modifiers held at the time released first. Never during a drag: --clearmodifiers
        releases a held mouse button too, which drops what is being dragged; use key_while_pressed there."""
        self._run("xdotool", "key", "--clearmodifiers", *keys)

    def key_while_pressed(self, *keys: str) -> None:
        """Keys sent while the mouse button is held (--clearmodifiers would release the button too)."""
        self._run("xdotool", "key", *keys)

    def minimise(self, window: int) -> None:
        self._run("xdotool", "windowminimize", "--sync", str(window))

    def active_window(self) -> int | None:
        out = self._run("xdotool", "getactivewindow").strip()
        return int(out) if out.isdigit() else None

    def describe(self, window: int) -> str:
        """The window's geometry, process id, class and role, for failure messages."""
        props = self._run("xprop", "-id", str(window), "_NET_WM_PID", "WM_CLASS", "WM_WINDOW_ROLE")
        try:
            geometry = self.geometry(window)
        except RuntimeError:
            geometry = "(gone)"
        return f"{window} {geometry} {' '.join(props.split())}"

    def type(self, text: str) -> None:
        self._run("xdotool", "type", "--delay", "8", text, timeout=60)

    def move_pointer(self, x: int, y: int) -> None:
        self._run("xdotool", "mousemove", str(x), str(y))

    def press(self) -> None:
        self._run("xdotool", "mousedown", "1")

    def release(self) -> None:
        self._run("xdotool", "mouseup", "1")

    def glide(self, start: tuple[int, int], end: tuple[int, int], steps: int = 12, pause: float = 0.03) -> None:
        """Moves the pointer in small steps, as a hand would, so the drag machinery sees motion."""
        for step in range(1, steps + 1):
            x = start[0] + (end[0] - start[0]) * step // steps
            y = start[1] + (end[1] - start[1]) * step // steps
            self.move_pointer(x, y)
            time.sleep(pause)

    def request_close(self, window: int) -> None:
        """Asks the window to close as its close button would (WM_DELETE_WINDOW), whatever has the focus."""
        _send_delete_window(self.env["DISPLAY"], window)

    def screenshot(self, path: Path) -> bool:
        result = subprocess.run(
            ["import", "-window", "root", str(path)], env=self.env, capture_output=True, timeout=30
        )
        return result.returncode == 0 and path.exists()


class _ClientMessage(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("window", ctypes.c_ulong),
        ("message_type", ctypes.c_ulong),
        ("format", ctypes.c_int),
        ("data", ctypes.c_long * 5),
    ]


class _Event(ctypes.Union):
    _fields_ = [("client", _ClientMessage), ("pad", ctypes.c_long * 24)]


def _send_delete_window(display_name: str, window: int) -> None:
    library = ctypes.util.find_library("X11")
    if library is None:
        raise RuntimeError("libX11 is missing")
    x = ctypes.CDLL(library)
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(_Event)]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x.XOpenDisplay(display_name.encode())
    if not display:
        raise RuntimeError(f"cannot open display {display_name}")
    try:
        event = _Event()
        event.client.type = 33  # ClientMessage
        event.client.window = window
        event.client.message_type = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.client.format = 32
        event.client.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        event.client.data[1] = 0  # CurrentTime
        x.XSendEvent(display, window, 0, 0, ctypes.byref(event))
        x.XFlush(display)
    finally:
        x.XCloseDisplay(display)
