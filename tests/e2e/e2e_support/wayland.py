"""A Wayland session on Weston for one run.

Two ways to run the compositor, both with the pixman (CPU) renderer:
- nested in the run's Xvfb through Weston's X11 backend (`backend="x11"`): its output is one X window, and the
  X pointer and keyboard that xdotool drives become a Wayland seat, so clicks, drags and typing reach Wayland
  clients as they would on a desktop;
- headless (`backend="headless"`): no display server and no input, enough to start a client and take pictures.

Weston places new windows where it likes, so window positions are read from its scene graph (the `scene-graph`
debug stream), never assumed. `--debug` also enables the screenshooter protocol used by `screenshot`. Clients
get `wayland_env`: WAYLAND_DISPLAY, GDK_BACKEND=wayland and no DISPLAY, so a GTK client cannot fall back to X.

    weston = start_weston(processes, env, home.runtime)            # env must hold the Xvfb DISPLAY
    app = processes.spawn("kestrune", [program], weston.wayland_env)
    window = weston.wait_toplevel("^KESTRUNE$", 30)
    weston.click(window.close_button())                            # compositor coordinates
    weston.screenshot(artifacts / "wayland.png")
"""

from __future__ import annotations

import re
import subprocess
import tempfile
import time
from dataclasses import dataclass
from pathlib import Path

from .processes import Processes, StartFailed
from .x11 import X11, Geometry

# Quiet and predictable: no idle lock, no panel, no animations, no on-screen keyboard.
WESTON_INI = """\
[core]
idle-time=0
require-input=false

[shell]
locking=false
panel-position=none
animation=none
startup-animation=none
close-animation=none
focus-animation=none

[input-method]
path=
"""

_VIEW = re.compile(
    r"View \d+ \(role xdg_toplevel, PID (?P<pid>\d+), surface ID \d+, top-level window '(?P<title>.*)'"
    r"(?: of (?P<app_id>.*?))?, 0x[0-9a-f]+\):\n"
    r"\s+position: \((?P<x1>-?\d+), (?P<y1>-?\d+)\) -> \((?P<x2>-?\d+), (?P<y2>-?\d+)\)\n"
    r"(?:\s+\[opaque: \((?P<ox1>-?\d+), (?P<oy1>-?\d+)\) -> \((?P<ox2>-?\d+), (?P<oy2>-?\d+)\)\])?"
)
_OUTPUT = re.compile(r"Output \d+ \((?P<name>[^)]*)\):\n\s+position: \((?P<x1>-?\d+), (?P<y1>-?\d+)\) -> "
                     r"\((?P<x2>-?\d+), (?P<y2>-?\d+)\)")


def _span(x1: str, y1: str, x2: str, y2: str) -> Geometry:
    return Geometry(int(x1), int(y1), int(x2) - int(x1), int(y2) - int(y1))


@dataclass(frozen=True)
class Toplevel:
    """A top-level window as the compositor shows it, in compositor coordinates."""

    title: str
    app_id: str
    pid: int
    surface: Geometry  # the whole surface, with the shadow a client-decorated window draws around itself
    body: Geometry  # what a person sees as the window (title bar included): the opaque part, else the surface
    stacking: int  # 0 for the top-most window, counting down through the shell's window layer

    def centre(self) -> tuple[int, int]:
        return self.body.x + self.body.width // 2, self.body.y + self.body.height // 2

    def close_button(self) -> tuple[int, int]:
        """The close button of GTK's own title bar: at its right end, about 18 pixels in from the window's
        top-right corner (Adwaita's title bar is 37 pixels high)."""
        return self.body.x + self.body.width - 18, self.body.y + 18

    def title_bar(self) -> tuple[int, int]:
        """A spot on the title bar away from its buttons: clicking there raises and focuses the window."""
        return self.body.x + self.body.width // 3, self.body.y + 14


def parse_scene_graph(text: str) -> tuple[list[Geometry], list[Toplevel]]:
    """The outputs and the top-level windows (top-most first) of one `scene-graph` dump."""
    outputs = [_span(m["x1"], m["y1"], m["x2"], m["y2"]) for m in _OUTPUT.finditer(text)]
    toplevels = []
    for number, match in enumerate(_VIEW.finditer(text)):
        surface = _span(match["x1"], match["y1"], match["x2"], match["y2"])
        body = surface
        if match["ox1"] is not None:
            body = _span(match["ox1"], match["oy1"], match["ox2"], match["oy2"])
        toplevels.append(Toplevel(title=match["title"], app_id=match["app_id"] or "", pid=int(match["pid"]),
                                  surface=surface, body=body, stacking=number))
    return outputs, toplevels


class Weston:
    def __init__(self, processes: Processes, env: dict[str, str], socket: str, backend: str,
                 process: subprocess.Popen) -> None:
        self.processes = processes
        self.backend = backend
        self.process = process
        self.socket = socket
        self.x11 = X11(env) if backend == "x11" else None
        self.env = dict(env)
        self.env["WAYLAND_DISPLAY"] = socket
        self.wayland_env = dict(self.env, GDK_BACKEND="wayland")
        self.wayland_env.pop("DISPLAY", None)

    # --- what the compositor shows ----------------------------------------------------------------------
    def scene_graph(self) -> str:
        try:
            result = subprocess.run(["weston-debug", "scene-graph"], env=self.env, capture_output=True, text=True,
                                    timeout=10)
        except subprocess.TimeoutExpired:
            return ""
        return result.stdout

    def toplevels(self, title_pattern: str = ".*") -> list[Toplevel]:
        """Top-level windows whose title matches, top-most first."""
        pattern = re.compile(title_pattern)
        return [t for t in parse_scene_graph(self.scene_graph())[1] if pattern.search(t.title)]

    def wait_toplevel(self, title_pattern: str, timeout: float, gone: bool = False) -> Toplevel | None:
        """The top-most window whose title matches, once there is one (or, with `gone`, None once there is
        none; then the last one seen when time runs out)."""
        deadline = time.monotonic() + timeout
        found: list[Toplevel] = []
        while True:
            found = self.toplevels(title_pattern)
            if bool(found) != gone:
                return None if gone else found[0]
            if time.monotonic() >= deadline:
                return found[0] if gone and found else None
            time.sleep(0.25)

    def output(self) -> Geometry:
        outputs = parse_scene_graph(self.scene_graph())[0]
        if not outputs:
            raise RuntimeError("the compositor reported no output")
        return outputs[0]

    def screenshot(self, path: Path) -> bool:
        """The whole output as PNG (weston-screenshooter, which writes into its working folder)."""
        with tempfile.TemporaryDirectory(prefix="weston-shot-") as folder:
            try:
                subprocess.run(["weston-screenshooter"], env=self.env, cwd=folder, capture_output=True, timeout=30)
            except subprocess.TimeoutExpired:
                return False
            shots = sorted(Path(folder).glob("*.png"))
            if not shots:
                return False
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(shots[-1].read_bytes())
        return True

    # --- input, through the X11 backend ---------------------------------------------------------------
    def _input(self) -> X11:
        if self.x11 is None:
            raise RuntimeError("the headless compositor has no input; start it with backend='x11'")
        return self.x11

    def screen_point(self, point: tuple[int, int]) -> tuple[int, int]:
        """A compositor point on the X screen, through the position of Weston's output window there."""
        windows = self._input().windows_of_class("^Weston Compositor$")
        if not windows:
            raise RuntimeError("Weston's output window is not on the X display")
        origin = self._input().geometry(windows[0])
        output = self.output()
        return origin.x + point[0] - output.x, origin.y + point[1] - output.y

    def move_pointer(self, point: tuple[int, int]) -> None:
        self._input().move_pointer(*self.screen_point(point))

    def click(self, point: tuple[int, int]) -> None:
        self.move_pointer(point)
        time.sleep(0.1)
        self._input().press()
        self._input().release()

    def glide(self, start: tuple[int, int], end: tuple[int, int], steps: int = 12, pause: float = 0.03) -> None:
        self._input().glide(self.screen_point(start), self.screen_point(end), steps, pause)

    def press(self) -> None:
        self._input().press()

    def release(self) -> None:
        self._input().release()

    def key(self, *keys: str) -> None:
        self._input().key(*keys)

    def type(self, text: str) -> None:
        self._input().type(text)

    def let_pointer_in(self) -> None:
        """Weston's X11 backend gives its seat the pointer only on an X EnterNotify, so a pointer that is already
        inside the output window when Weston maps it (Xvfb starts it at the screen's centre) never reaches a
        Wayland client: move it off the output window, then onto it."""
        x11 = self._input()
        outputs = x11.windows_of_class("^Weston Compositor$")
        if not outputs:
            raise StartFailed("Weston's output window is not on the X display")
        window = x11.geometry(outputs[0])
        screen = x11.screen_size()
        if window.x + window.width < screen[0]:
            outside = (screen[0] - 1, window.y)
        elif window.y + window.height < screen[1]:
            outside = (window.x, screen[1] - 1)
        else:
            raise StartFailed(f"Weston's output window {window} fills the X screen {screen}: the pointer can never "
                              "enter it, so clicks would not reach Wayland clients; make the screen larger")
        x11.move_pointer(*outside)
        time.sleep(0.1)
        x11.move_pointer(window.x + window.width // 2, window.y + window.height // 2)

    def raise_window(self, toplevel: Toplevel) -> None:
        """Brings a window to the top and gives it the keyboard, as a click on its title bar does."""
        self.click(toplevel.title_bar())
        time.sleep(0.3)


def start_weston(processes: Processes, env: dict[str, str], runtime: Path, backend: str = "x11",
                 size: tuple[int, int] = (1536, 960), name: str = "weston") -> Weston:
    """Starts Weston with its own socket in `runtime` (XDG_RUNTIME_DIR, mode 0700) and waits until it answers.
    The X11 backend needs DISPLAY in `env` (the run's Xvfb), on a screen larger than `size`: its output window
    sits at the screen's top left, and the pointer has to enter it from outside (`Weston.let_pointer_in`)."""
    if backend not in ("x11", "headless"):
        raise ValueError(f"unknown Weston backend {backend!r}")
    socket = f"{name}-{time.monotonic_ns() % 1_000_000}"
    config = runtime / f"{socket}.ini"
    config.write_text(WESTON_INI)
    env = dict(env, XDG_RUNTIME_DIR=str(runtime))
    argv = [
        "weston", f"--config={config}", f"--backend={backend}-backend.so", "--use-pixman", "--debug",
        f"--socket={socket}", f"--width={size[0]}", f"--height={size[1]}",
    ]
    if backend == "headless":
        env.pop("DISPLAY", None)
    process = processes.spawn(name, argv, env)
    weston = Weston(processes, env, socket, backend, process)
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise StartFailed(f"weston ended with status {process.returncode} (see {name}.log)")
        if (runtime / socket).exists() and "Output" in weston.scene_graph():
            if backend == "x11":
                weston.let_pointer_in()
            return weston
        time.sleep(0.2)
    processes.stop(process)
    raise StartFailed(f"weston did not answer within 30 s (see {name}.log)")
