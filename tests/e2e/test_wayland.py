#!/usr/bin/env python3
"""End-to-end checks of the application on a Wayland session (Weston).

Weston runs nested in Xvfb through its X11 backend, so xdotool's pointer and keyboard reach Wayland clients;
the application starts with GDK_BACKEND=wayland and no DISPLAY, so it cannot fall back to X. Window
positions come from Weston's scene graph (e2e_support/wayland.py). Checks: the window appears as a Wayland
window (and not on the X display); a Save button clicked on the demo page writes the sample into the library
folder; a second start with a sign-in link brings the code to the page (and whether the window came forward is
reported: GTK 3 needs an activation protocol that the compositor may not offer); a sample dragged onto
another program's window is "dropped" and its file stays, one dragged back onto the window is "inside" and its
file goes; SIGTERM while a slow program is still taking a drop keeps the file for it; closing the window with its close button ends the process with status 0. Screenshots come from
weston-screenshooter.

    tests/e2e/test_wayland.py --app build/dev/src/backends/gtk/kestrune \\
        --cert build/dev/demo-tls/cert.pem --key build/dev/demo-tls/key.pem
"""

from __future__ import annotations

import argparse
import json
import subprocess
import sys
import time
import urllib.parse
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
sys.path.insert(0, str(ROOT / "demo"))
sys.path.insert(0, str(HERE))

from e2e_support import scenarios  # noqa: E402
from e2e_support.assembly import run_driver, surroundings  # noqa: E402
from e2e_support.drop_log import copied_after_hold, logged_lines, path_of_uri, wait_logged  # noqa: E402
from e2e_support.processes import StartFailed  # noqa: E402
from e2e_support.report import CheckFailed, Report, equal, true, value  # noqa: E402
from e2e_support.session import MAIN_WINDOW, Session, add_build_arguments, new_code  # noqa: E402
from e2e_support.wayland import Toplevel, Weston  # noqa: E402
from e2e_support.x11 import Geometry  # noqa: E402

# The demo page's primary buttons ("Save") are painted in its accent colour, #ff7a2f.
ACCENT = (0xFF, 0x7A, 0x2F)
# A GTK window of another program, to cover the application's window before a second start.
COVER_WINDOW = (
    "import gi\n"
    "gi.require_version('Gtk', '3.0')\n"
    "from gi.repository import Gtk\n"
    "w = Gtk.Window(title='cover')\n"
    "w.set_default_size(1200, 800)\n"
    "w.connect('destroy', Gtk.main_quit)\n"
    "w.show_all()\n"
    "Gtk.main()\n"
)
SYSTEM_PYTHON = "/usr/bin/python3"
DROP_TARGET = "KESTRUNE drop target"
# Wider than the room the application's window (1280 x 860 inside) leaves on the 1536 x 960 output and much
# lower than it, so that wherever the compositor puts the two windows, each shows beside the other when the
# other is on top.
DROP_TARGET_SIZE = (1450, 600)


def read_ppm(data: bytes) -> tuple[int, int, bytes]:
    """Width, height and RGB bytes of a binary PPM (P6, maxval 255) as ImageMagick writes it."""
    fields: list[bytes] = []
    position = 0
    while len(fields) < 4:
        while data[position:position + 1].isspace():
            position += 1
        end = position
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[position:end])
        position = end
    if fields[0] != b"P6" or fields[3] != b"255":
        raise ValueError("not an 8-bit binary PPM")
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[position + 1:position + 1 + width * height * 3]


def find_accent_button(picture: Path, within: Geometry) -> tuple[int, int] | None:
    """The middle of the top-most run of accent-coloured pixels at least 48 pixels long inside `within`: the
    first sample's Save button on the demo page (the accent-coloured logo is narrower)."""
    ppm = subprocess.run(["convert", str(picture), "-depth", "8", "ppm:-"], capture_output=True, timeout=60).stdout
    width, height, pixels = read_ppm(ppm)

    def accent(x: int, y: int) -> bool:
        offset = (y * width + x) * 3
        return all(abs(pixels[offset + i] - ACCENT[i]) <= 6 for i in range(3))

    for y in range(max(within.y, 0), min(within.y + within.height, height)):
        run_start = None
        for x in range(max(within.x, 0), min(within.x + within.width, width) + 1):
            inside = x < min(within.x + within.width, width) and accent(x, y)
            if inside and run_start is None:
                run_start = x
            elif not inside and run_start is not None:
                if x - run_start >= 48:
                    return (run_start + x) // 2, y + 10
                run_start = None
    return None


def received_files(log: Path) -> list[str]:
    """What a drop target logged as dropped on it: paths for file URIs, anything else as it came."""
    uris = [line.removeprefix("drop ") for line in logged_lines(log) if line.startswith("drop ")]
    return [path_of_uri(uri) or uri for uri in uris]


def uncovered_spot(window: Geometry, cover: Geometry, margin: int = 24) -> tuple[int, int] | None:
    """The middle of the widest part of `window` that `cover` leaves free (left, right, above or below it),
    kept `margin` pixels clear of `cover` (its resize border and shadow); None when less than 16 pixels show."""
    w, c = window, cover
    strips = [  # (x1, y1, x2, y2)
        (w.x, w.y, min(w.x + w.width, c.x - margin), w.y + w.height),
        (max(w.x, c.x + c.width + margin), w.y, w.x + w.width, w.y + w.height),
        (w.x, w.y, w.x + w.width, min(w.y + w.height, c.y - margin)),
        (w.x, max(w.y, c.y + c.height + margin), w.x + w.width, w.y + w.height),
    ]
    x1, y1, x2, y2 = max(strips, key=lambda s: min(s[2] - s[0], s[3] - s[1]))
    if min(x2 - x1, y2 - y1) < 16:
        return None
    return (x1 + x2) // 2, (y1 + y2) // 2


class WaylandRun:
    def __init__(self, session: Session, weston: Weston) -> None:
        self.session = session
        self.weston = weston
        self.report = session.report

    def shot(self, name: str) -> Path | None:
        path = self.session.artifacts / f"{name}.png"
        return path if self.weston.screenshot(path) else None

    def main_window(self, timeout: float = 30) -> Toplevel:
        window = self.weston.wait_toplevel(MAIN_WINDOW, timeout)
        if window is None:
            raise CheckFailed(f"no Wayland window titled KESTRUNE; the compositor shows "
                              f"{[t.title for t in self.weston.toplevels()]}")
        return window

    def check_start(self) -> None:
        with self.report.check("wayland: the program starts with GDK_BACKEND=wayland and its window appears"):
            if not self.session.start_app():
                raise CheckFailed("the start page loaded without window.kestruneDesktop.invoke")
            window = self.main_window()
            equal(window.pid, self.session.app_process.pid, "the process that owns the KESTRUNE window")
            print(f"    app id {window.app_id}")
            x_windows = self.weston.x11.visible_windows(MAIN_WINDOW)
            equal(x_windows, [], "KESTRUNE windows on the X display")
            true(window.body.width >= 800 and window.body.height >= 600, f"window size {window.body}")
            print(f"    window {window.body} (surface {window.surface}), app id {window.app_id}", flush=True)

    def check_demo_save(self) -> None:
        library = self.session.home.library()
        with self.report.check("wayland: a Save clicked on the demo page writes the sample into the library"):
            self.session.fixture.queue("/kestrune/demo")
            loaded = self.session.wait_post("demo-page-loaded", 40)
            true(loaded.get("bridge") is True, f"the demo page reported {loaded!r}")
            window = self.main_window()
            self.weston.raise_window(window)  # as a person would before clicking in the page
            # The page reports itself loaded before its first frame reaches the screen, and on a busy machine
            # that frame can take many seconds: look until it shows, the pointer resting on the page.
            button = picture = None
            loaded_at = time.monotonic()
            deadline = loaded_at + 60
            while button is None and time.monotonic() < deadline:
                time.sleep(1.0)
                self.weston.move_pointer(window.centre())
                picture = self.shot("wayland-demo-page")
                true(picture is not None, "weston-screenshooter took no picture")
                button = find_accent_button(picture, window.body)
            if button is not None:
                print(f"    the demo page showed {time.monotonic() - loaded_at:.0f} s after it loaded", flush=True)
            true(button is not None, f"no Save button found in the window on {picture}")
            before = set(library.iterdir()) if library.is_dir() else set()
            self.weston.click(button)
            deadline = time.monotonic() + 20
            written: set[Path] = set()
            while time.monotonic() < deadline and not written:
                written = (set(library.iterdir()) if library.is_dir() else set()) - before
                time.sleep(0.2)
            equal(len(written), 1, f"files written into {library} after the click at {button}")
            saved = written.pop()
            sample = self.session.service.sample(saved.name)
            true(sample is not None, f"{saved.name} is not a sample of the demo service")
            true(saved.read_bytes() == sample.data, f"{saved} differs from the sample the service serves")

    def check_sign_in_on_demo_page(self) -> None:
        """The demo page takes a code that arrives while it shows and says so; the picture is for people."""
        with self.report.check("wayland: a sign-in link while the demo page shows: status 0 (picture taken)"):
            status, _ = self.session.second_start(f"kestrune://auth?code={new_code()}")
            equal(status, 0, "exit status of the second start")
            time.sleep(3.0)
            shot = self.shot("wayland-demo-signed-in")
            if shot:
                print(f"note: the demo page after the save and a sign-in link, under Wayland: {shot}", flush=True)

    def check_second_start_with_link(self) -> None:
        session = self.session
        with self.report.check("wayland: a second start with a sign-in link brings the code to the page"):
            session.fixture.queue("/kestrune/e2e/link-events")
            session.wait_post("link-events.listening", 40)
            cover = session.processes.spawn("cover", [SYSTEM_PYTHON, "-c", COVER_WINDOW], self.weston.wayland_env)
            try:
                covered = self.weston.wait_toplevel("^cover$", 20)
                true(covered is not None, "the covering window did not appear")
                self.weston.raise_window(covered)
                equal(self.weston.toplevels()[0].title, "cover", "the top-most window before the second start")
                code = new_code()
                status, seconds = session.second_start(f"kestrune://auth?code={code}")
                equal(status, 0, "exit status of the second start")
                true(seconds < 20, f"the second start took {seconds:.1f} s")
                deadline = time.monotonic() + 20
                heard: list = []
                while time.monotonic() < deadline and not heard:
                    heard = session.fixture.results("link-events.heard")
                    time.sleep(0.1)
                equal(len(heard), 1, "kestrune-desktop-auth events the page heard")
                equal(value(heard[0]["taken"], "take_auth_code"), code, "the code the page took")
                time.sleep(1.0)
                top = self.weston.toplevels()[0].title
                self.shot("wayland-after-sign-in-link")
                print(f"note: after the second start the top-most window is {top!r}"
                      + ("" if top == "KESTRUNE" else ": GTK 3 asked to present the window, but without an "
                         "activation protocol (xdg-activation) from the compositor it cannot raise or focus it"),
                      flush=True)
                equal(len(self.weston.toplevels(MAIN_WINDOW)), 1, "KESTRUNE windows")
            finally:
                session.processes.stop(cover)
            session.fixture.signal("link-events.stop")
            r = session.wait_post("link-events", 30)["result"]
            equal(value(r["after"], "take_auth_code at the end"), None, "code waiting at the end")

    def check_drags(self) -> None:
        """Samples dragged with the real pointer through the compositor: onto another program's window (one that
        lies under ours), "dropped" and the file stays; back onto our window, "inside" and the file is deleted;
        onto a program that only takes moves, "cancelled" and the file is deleted."""
        session = self.session
        seeds = {"wayland-dropped": 7, "wayland-inside": 8, "wayland-refused": 9}
        phases = [{"name": name, "id": f"{seed:08x}-7e57-4d2a-9b1c-{seed:012x}", "prepare": True, "seed": seed}
                  for name, seed in seeds.items()]
        session.fixture.queue("/kestrune/e2e/drag-outcomes?phases=" + urllib.parse.quote(json.dumps(phases)))
        target, log = self.start_drop_target(move_only=False)
        try:
            with self.report.check("wayland drag: dropped on another program's window: dropped, the file stays"):
                seen, staged = self.drag("wayland-dropped", self.beside_main_window)
                equal(value(seen["outcome"], "start_sample_drag"), "dropped", "outcome")
                equal(value(seen["readyAfter"], "has_drag_file after"), True, "ready after")
                true(staged.is_file(), f"{staged} was deleted after the other program took it")
                equal(received_files(log), [str(staged)], "files the other program received")
            with self.report.check("wayland drag: dropped back on the window: inside, the file deleted"):
                seen, staged = self.drag("wayland-inside", lambda main, _target: (
                    main.body.x + main.body.width * 2 // 3, main.body.y + main.body.height * 2 // 3))
                equal(value(seen["outcome"], "start_sample_drag"), "inside", "outcome")
                equal(value(seen["readyAfter"], "has_drag_file after"), False, "ready after")
                true(not staged.exists(), f"{staged} is still there")
            session.processes.stop(target)
            target, log = self.start_drop_target(move_only=True)
            with self.report.check("wayland drag: dropped on a program that only takes moves: cancelled, deleted"):
                seen, staged = self.drag("wayland-refused", self.beside_main_window)
                equal(value(seen["outcome"], "start_sample_drag"), "cancelled", "outcome")
                equal(value(seen["readyAfter"], "has_drag_file after"), False, "ready after")
                true(not staged.exists(), f"{staged} is still there")
                equal(received_files(log), [], "files the move-only program received")
            session.wait_post("drag-outcomes", 20)
        finally:
            session.processes.stop(target)

    def check_taken_then_sigterm(self) -> None:
        """SIGTERM after another program has taken the drop's file address but before it has read the file:
        the program ends as on any SIGTERM, the staged file stays for the other program, and the next start
        shows the window."""
        session = self.session
        seed = 10
        phase = {"name": "wayland-taken", "id": f"{seed:08x}-7e57-4d2a-9b1c-{seed:012x}", "prepare": True,
                 "seed": seed}
        session.fixture.queue("/kestrune/e2e/drag-outcomes?phases=" + urllib.parse.quote(json.dumps([phase])))
        target, log = self.start_drop_target(move_only=False, hold=8.0)
        staged = None
        try:
            with self.report.check("wayland drag: SIGTERM while another program is still taking the drop ends "
                                   "the program with 0 within 10 s"):
                self.press_and_drop("wayland-taken", self.beside_main_window)
                staged = Path(path_of_uri(wait_logged(log, "taken ", 20)))
                true(session.app_process.poll() is None, "the program ended before the SIGTERM")
                scenarios.end_with_sigterm(session, "while another program was taking the drop")
            session.stop_app()
            if staged is not None:
                with self.report.check("wayland drag: the file the other program took stays after SIGTERM, and "
                                       "it reads every byte of it"):
                    copied_after_hold(log, staged, 6000 + seed)
        finally:
            session.processes.stop(target)
        with self.report.check("wayland: the next start after SIGTERM shows the window"):
            true(session.start_app(), "the start page came up without the bridge")
            self.main_window()

    def start_drop_target(self, move_only: bool, hold: float = 0.0):
        """Another program's window that takes file drops by copying (or only by moving), and its log. With
        `hold`, it reads a dropped file only that many seconds after taking its address."""
        kind = "move-only" if move_only else "copy"
        log = self.session.home.root / f"wayland-{kind}-target.log"
        log.unlink(missing_ok=True)
        width, height = DROP_TARGET_SIZE
        argv = [SYSTEM_PYTHON, str(HERE / "drop_target.py"), "--title", DROP_TARGET, "--log", str(log),
                "--geometry", f"0,0,{width},{height}"] + (["--move-only"] if move_only else [])
        if hold > 0:
            argv += ["--hold", str(hold)]
        process = self.session.processes.spawn(f"{kind}-target", argv, self.weston.wayland_env)
        if self.weston.wait_toplevel(f"^{DROP_TARGET}$", 20) is None:
            self.session.processes.stop(process)
            raise StartFailed(f"the {kind} drop target did not show (see its log in the artifacts)")
        return process, log

    def drag(self, phase: str, end_of) -> tuple[dict, Path]:
        """Drags the page's handle to `end_of(main, target)` (press_and_drop); gives what the page saw and the
        staged file."""
        self.press_and_drop(phase, end_of)
        seen = self.session.wait_post(f"drag-outcomes.done.{phase}", 30)
        if not seen["outcome"].get("ok") and seen["outcome"].get("error") == "the drag never started in the page":
            raise CheckFailed("the page saw no pointer drag on its handle")
        return seen, Path(value(seen["prepared"], "prepare_drag"))

    def press_and_drop(self, phase: str, end_of) -> None:
        """Raises our window, presses on the page's handle, glides to `end_of(main, target)` and releases."""
        spot = self.session.wait_post(f"drag-outcomes.ready.{phase}", 40)
        main = self.main_window()
        target = self.weston.wait_toplevel(f"^{DROP_TARGET}$", 5)
        if target is None:
            raise CheckFailed("the drop target's window is gone")
        if self.weston.toplevels()[0].title != "KESTRUNE":
            # A click on a part of our window that the other one leaves free raises ours, as a person would.
            free = uncovered_spot(main.body, target.body)
            true(free is not None, f"the drop target {target.body} covers our window {main.body}")
            self.weston.click(free)
            time.sleep(0.5)
        top = self.weston.toplevels()[0].title
        equal(top, "KESTRUNE", "the top-most window before the drag")
        bar = main.body.height - int(spot["innerHeight"])  # the title bar above the web view
        start = (main.body.x + int(spot["x"]), main.body.y + bar + int(spot["y"]))
        end = end_of(main, target)
        self.weston.move_pointer(start)
        time.sleep(0.3)
        self.weston.press()
        self.weston.glide(start, end, steps=24, pause=0.03)
        time.sleep(0.7)
        self.weston.release()
        print(f"    {phase}: from {start} to {end}, our window {main.body}, the target {target.body}", flush=True)

    @staticmethod
    def beside_main_window(main: Toplevel, target: Toplevel) -> tuple[int, int]:
        spot = uncovered_spot(target.body, main.body)
        if spot is None:
            raise CheckFailed(f"our window {main.body} covers the drop target {target.body}: nowhere to drop")
        return spot

    def check_close(self) -> None:
        session = self.session
        with self.report.check("wayland: closing the window with its close button ends the program with 0"):
            window = self.main_window()
            self.weston.click(window.close_button())
            process = session.app_process
            try:
                process.wait(timeout=15)
            except subprocess.TimeoutExpired:
                self.shot("wayland-close-stuck")
                raise CheckFailed("the process was still running 15 s after the close button was clicked")
            finally:
                status = session.stop_app()
            equal(status, 0, "exit status after closing the window")
            equal(self.weston.toplevels(MAIN_WINDOW), [], "KESTRUNE windows after closing")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    add_build_arguments(parser)
    parser.add_argument("--artifacts", type=Path, default=Path("e2e-wayland-artifacts"),
                        help="folder for logs and screenshots")
    options = parser.parse_args()

    def body(report: Report, artifacts: Path, scratch: Path) -> None:
        with surroundings(options, report, artifacts, scratch, weston=True) as around:
            session, weston = around.session, around.weston
            print(f"wayland: Weston {weston.socket}, HOME {session.home.home}", flush=True)
            steps = WaylandRun(session, weston)
            steps.check_start()
            if session.app_process is None or session.app_process.poll() is not None:
                return
            steps.check_second_start_with_link()  # the check page goes back to the runner page at its end
            steps.check_drags()
            steps.check_taken_then_sigterm()  # starts the program again at its end
            steps.check_demo_save()
            steps.check_sign_in_on_demo_page()
            steps.check_close()

    return run_driver("e2e-wayland", options, ("Xvfb", "weston", "weston-debug", "weston-screenshooter",
                                               "dbus-daemon", "xdotool", "xwininfo", "convert", SYSTEM_PYTHON),
                      body, needs_a_pass=True)


if __name__ == "__main__":
    sys.exit(main())
