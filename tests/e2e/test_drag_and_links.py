#!/usr/bin/env python3
"""End-to-end checks of the native drag-out, the single instance and sign-in links.

Runs twice: on a bare virtual display (no window manager, the window's frame is its content) and under
openbox (a frame with a title bar around the content). Each run has its own throwaway HOME, D-Bus session bus,
demo service and application. Small drop-target windows (tests/e2e/drop_target.py, Python GTK) take the
dragged files; xdotool moves the pointer. After the drags the window is closed as its close button would close
it, and the process must end with status 0. Sign-in links arrive through `gio open` (the scheme handler that
the application registered) and through second starts of the program. The display, bus, throwaway HOME,
processes and window handling come from e2e_support, shared with run_e2e.py.

    tests/e2e/test_drag_and_links.py --app build/dev/src/backends/gtk/kestrune \\
        --cert build/dev/demo-tls/cert.pem --key build/dev/demo-tls/key.pem
"""

from __future__ import annotations

import argparse
import json
import os
import subprocess
import sys
import time
import traceback
import urllib.parse
from dataclasses import dataclass
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
sys.path.insert(0, str(ROOT / "demo"))
sys.path.insert(0, str(HERE))

from e2e_support import scenarios  # noqa: E402
from e2e_support.assembly import run_driver, surroundings  # noqa: E402
from e2e_support.drop_log import copied_after_hold, logged_lines, path_of_uri, wait_logged  # noqa: E402
from e2e_support.processes import StartFailed  # noqa: E402
from e2e_support.report import CheckFailed, NotExercised, Report, equal, error, true, value  # noqa: E402
from e2e_support.session import MAIN_WINDOW, Session, add_build_arguments, new_code  # noqa: E402

# The drop targets need GTK from Python: the system interpreter has the bindings (python3-gi).
SYSTEM_PYTHON = "/usr/bin/python3"
NOT_READY = "This sample isn't ready to drag yet"
COPY_TARGET = "KESTRUNE copy target"
MOVE_TARGET = "KESTRUNE move-only target"
OVERLAP_TARGET = "KESTRUNE overlapping target"
SLOW_TARGET = "KESTRUNE slow target"
# Right of the main window (1280 logical pixels wide) on the 1600 x 1000 display.
COPY_GEOMETRY = (1320, 80, 260, 260)
MOVE_GEOMETRY = (1320, 440, 260, 260)
# Places on the 1600 x 1000 display where a drop may meet the bare root window, best first.
ROOT_SPOTS = ((1450, 960), (1590, 990), (10, 990), (1590, 10), (10, 10))


@dataclass
class Variant:
    name: str
    window_manager: bool


VARIANTS = (Variant("bare", False), Variant("openbox", True))


# --- drop targets ----------------------------------------------------------------------------------------
class DropTarget:
    def __init__(self, session: Session, title: str, geometry: tuple[int, int, int, int], move_only: bool,
                 keep_above: bool = False, hold: float = 0.0):
        self.session = session
        self.title = title
        self.log = session.home.root / f"{title.replace(' ', '-')}.log"
        argv = [SYSTEM_PYTHON, str(HERE / "drop_target.py"), "--title", title, "--log", str(self.log),
                "--geometry", ",".join(str(part) for part in geometry)]
        if move_only:
            argv.append("--move-only")
        if keep_above:
            argv.append("--keep-above")
        if hold > 0:
            argv += ["--hold", str(hold)]
        self.process = session.processes.spawn(title.replace(" ", "-"), argv, session.env)
        window = session.x11.wait_window(f"^{title}$", 20)
        if window is None:
            raise StartFailed(f"the drop target {title!r} did not show (see its log in the artifacts)")
        self.window = window

    def centre(self) -> tuple[int, int]:
        g = self.session.x11.geometry(self.window)
        return g.x + g.width // 2, g.y + g.height // 2

    def drops(self) -> list[str]:
        return [line.removeprefix("drop ") for line in logged_lines(self.log) if line.startswith("drop ")]


def windows_cover(session: Session, point: tuple[int, int]) -> bool:
    for window in session.x11.visible_windows("."):
        try:
            g = session.x11.geometry(window)
        except RuntimeError:
            continue  # gone meanwhile
        if g.x - 8 <= point[0] < g.x + g.width + 8 and g.y - 30 <= point[1] < g.y + g.height + 8:
            return True
    return False


# --- drags -------------------------------------------------------------------------------------------------
@dataclass
class Phase:
    name: str
    sample_id: str
    prepare: bool
    seed: int


def drag_phase(session: Session, phase: Phase, end: tuple[int, int] | None, escape: bool = False) -> dict:
    """Drags the page's handle to `end` (None: a short way, for Escape or a refused start) and gives what the
    page saw."""
    x11 = session.x11
    spot = session.wait_post(f"drag-outcomes.ready.{phase.name}", 40)
    window = session.main_window()
    g = x11.geometry(window)
    top = g.height - int(spot["innerHeight"])  # anything above the web view inside the client area
    start = (g.x + int(spot["x"]), g.y + top + int(spot["y"]))
    x11.move_pointer(*start)
    time.sleep(0.3)
    x11.press()
    target = end if end is not None else (start[0] + 40, start[1] + 30)
    x11.glide(start, target, steps=24, pause=0.03)
    time.sleep(0.7)
    if escape:
        # Never X11.key here: its --clearmodifiers would release the held button first, and so drop.
        x11.key_while_pressed("Escape")
        time.sleep(0.4)
    released = time.monotonic()
    x11.release()
    seen = session.wait_post(f"drag-outcomes.done.{phase.name}", 30)
    seen["secondsAfterRelease"] = round(time.monotonic() - released, 2)
    return seen


def check_drags(session: Session, variant: Variant) -> None:
    report = session.report
    copy_target = DropTarget(session, COPY_TARGET, COPY_GEOMETRY, move_only=False)
    move_target = DropTarget(session, MOVE_TARGET, MOVE_GEOMETRY, move_only=True)
    # Another program's window over the lower middle of ours, clear of the page's handle and of the spot
    # where the sample is dropped back on our window.
    main = session.x11.geometry(session.main_window())
    overlap_target = DropTarget(session, OVERLAP_TARGET, (main.x + 420, main.y + 380, 240, 200),
                                move_only=False, keep_above=True)
    root_spot = next((spot for spot in ROOT_SPOTS if not windows_cover(session, spot)), None)
    if root_spot is None:
        raise StartFailed(f"the windows cover every place tried for a drop on the root window: {ROOT_SPOTS}")

    ids = {name: f"{seed:08x}-7e57-4d2a-9b1c-{seed:012x}" for seed, name in enumerate(
        ("copy", "escape", "root", "move", "inside", "overlap"), start=0x1a2b)}
    phases = [
        Phase("copy", ids["copy"], True, 1),
        Phase("copy-then-escape", ids["copy"], False, 0),
        Phase("escape", ids["escape"], True, 2),
        Phase("after-escape", ids["escape"], False, 0),
        Phase("root", ids["root"], True, 3),
        Phase("move-only", ids["move"], True, 4),
        Phase("overlap", ids["overlap"], True, 6),
        Phase("inside", ids["inside"], True, 5),
    ]
    listing = json.dumps([{"name": p.name, "id": p.sample_id, "prepare": p.prepare, "seed": p.seed} for p in phases])
    session.fixture.queue("/kestrune/e2e/drag-outcomes?phases=" + urllib.parse.quote(listing))
    staged: dict[str, Path] = {}
    v = variant.name

    def outcome_of(seen: dict, phase: Phase) -> object:
        outcome = seen["outcome"]
        if not outcome.get("ok") and outcome.get("error") == "the drag never started in the page":
            raise CheckFailed("the page saw no pointer drag on its handle")
        if phase.prepare:
            staged[phase.name] = Path(value(seen["prepared"], "prepare_drag"))
        return outcome

    with report.check(f"{v} drag: dropped on a program that copies: dropped, the file stays and stays ready"):
        seen = drag_phase(session, phases[0], copy_target.centre())
        outcome = outcome_of(seen, phases[0])
        equal(value(seen["readyBefore"], "has_drag_file before"), True, "ready before")
        equal(value(outcome, "start_sample_drag"), "dropped", "outcome")
        equal(value(seen["readyAfter"], "has_drag_file after"), True, "ready after")
        true(staged["copy"].is_file(), f"{staged['copy']} is gone")
        received = [path_of_uri(uri) for uri in copy_target.drops()]
        equal(received, [str(staged["copy"])], "files the drop target received")
        print(f"    outcome {seen['secondsAfterRelease']} s after the release", flush=True)

    with report.check(f"{v} drag: the same file cancelled with Escape after it was dropped out: kept"):
        seen = drag_phase(session, phases[1], None, escape=True)
        equal(value(outcome_of(seen, phases[1]), "start_sample_drag"), "cancelled", "outcome")
        equal(value(seen["readyAfter"], "has_drag_file after"), True, "ready after")
        true(staged["copy"].is_file(), f"{staged['copy']} was deleted")

    with report.check(f"{v} drag: cancelled with Escape: cancelled, the written file deleted, not ready"):
        seen = drag_phase(session, phases[2], None, escape=True)
        equal(value(outcome_of(seen, phases[2]), "start_sample_drag"), "cancelled", "outcome")
        equal(value(seen["readyBefore"], "has_drag_file before"), True, "ready before")
        equal(value(seen["readyAfter"], "has_drag_file after"), False, "ready after")
        true(not staged["escape"].exists(), f"{staged['escape']} is still there")
        print(f"    outcome {seen['secondsAfterRelease']} s after the release", flush=True)

    with report.check(f"{v} drag: a later drag of the cancelled sample: {NOT_READY!r}"):
        seen = drag_phase(session, phases[3], None)
        error(outcome_of(seen, phases[3]), "start_sample_drag", NOT_READY)

    with report.check(f"{v} drag: dropped on the bare root window: cancelled, the file deleted"):
        seen = drag_phase(session, phases[4], root_spot)
        equal(value(outcome_of(seen, phases[4]), "start_sample_drag"), "cancelled", "outcome")
        equal(value(seen["readyBefore"], "has_drag_file before"), True, "ready before")
        equal(value(seen["readyAfter"], "has_drag_file after"), False, "ready after")
        true(not staged["root"].exists(), f"{staged['root']} is still there")

    with report.check(f"{v} drag: dropped on a target that only moves: cancelled, nothing received"):
        seen = drag_phase(session, phases[5], move_target.centre())
        equal(value(outcome_of(seen, phases[5]), "start_sample_drag"), "cancelled", "outcome")
        equal(value(seen["readyBefore"], "has_drag_file before"), True, "ready before")
        equal(value(seen["readyAfter"], "has_drag_file after"), False, "ready after")
        true(not staged["move-only"].exists(), f"{staged['move-only']} is still there")
        equal(move_target.drops(), [], "files the move-only target received")

    with report.check(f"{v} drag: dropped on another program's window over ours: dropped, the file stays"):
        centre = overlap_target.centre()
        true(point_in(session.x11.geometry(session.main_window()), centre),
             f"the other program's window at {centre} does not overlap ours")
        seen = drag_phase(session, phases[6], centre)
        equal(value(outcome_of(seen, phases[6]), "start_sample_drag"), "dropped", "outcome")
        equal(value(seen["readyAfter"], "has_drag_file after"), True, "ready after")
        true(staged["overlap"].is_file(), f"{staged['overlap']} was deleted after the other program took it")
        received = [path_of_uri(uri) for uri in overlap_target.drops()]
        equal(received, [str(staged["overlap"])], "files the overlapping program received")

    with report.check(f"{v} drag: dropped back on the window: inside, the file deleted"):
        seen = drag_phase(session, phases[7], inside_spot(session))
        equal(value(outcome_of(seen, phases[7]), "start_sample_drag"), "inside", "outcome")
        equal(value(seen["readyBefore"], "has_drag_file before"), True, "ready before")
        equal(value(seen["readyAfter"], "has_drag_file after"), False, "ready after")
        true(not staged["inside"].exists(), f"{staged['inside']} is still there")

    session.wait_post("drag-outcomes", 20)
    for target in (copy_target, move_target, overlap_target):
        session.processes.stop(target.process)


def point_in(g, point: tuple[int, int]) -> bool:
    return g.x <= point[0] < g.x + g.width and g.y <= point[1] < g.y + g.height


def press_on_the_handle(session: Session, phase: dict) -> tuple[int, int]:
    """Opens the drag page for one phase and holds the button down on its handle; gives where."""
    session.fixture.queue("/kestrune/e2e/drag-outcomes?phases=" + urllib.parse.quote(json.dumps([phase])))
    spot = session.wait_post(f"drag-outcomes.ready.{phase['name']}", 40)
    g = session.x11.geometry(session.main_window())
    start = (g.x + int(spot["x"]), g.y + g.height - int(spot["innerHeight"]) + int(spot["y"]))
    session.x11.move_pointer(*start)
    time.sleep(0.3)
    session.x11.press()
    return start


def check_busy_then_sigterm(session: Session, variant: Variant) -> None:
    """While a drag runs and two folder pickers are open, other commands still answer; SIGTERM then ends the
    application like closing its window (status 0 within 10 s, the drag tidied up as cancelled), and the next
    start shows the window."""
    report = session.report
    v = variant.name
    x11 = session.x11
    phase = {"name": "busy", "id": "0b5e55ed-7e57-4d2a-9b1c-00000000b05e", "prepare": True, "seed": 9, "busy": True}
    start = press_on_the_handle(session, phase)
    busy = None
    try:
        x11.glide(start, (start[0] + 300, start[1] + 200), steps=24, pause=0.03)
        with report.check(f"{v} busy: with two pickers and a drag pending, has_drag_file, get_settings and a "
                          "third task command still reply"):
            busy = session.wait_post("drag-outcomes.busy.busy", 40)
            equal(value(busy["hasDragFile"], "has_drag_file"), True, "has_drag_file")
            true(isinstance(value(busy["settings"], "get_settings"), dict), "get_settings gave no settings")
            error(busy["thirdTask"], "start_sample_drag of another sample", NOT_READY)
            equal(busy["pickersSettled"], False, "a picker answered without the user")
        with report.check(f"{v} busy: SIGTERM during the drag with the pickers open ends the process with "
                          "status 0 within 10 s"):
            scenarios.end_with_sigterm(session, "during the drag")
    finally:
        x11.release()
    session.stop_app()
    if busy is not None:
        with report.check(f"{v} busy: the drag that SIGTERM ended was tidied up as cancelled"):
            staged = Path(value(busy["prepared"], "prepare_drag"))
            true(not staged.exists(), f"{staged} is still there")
    with report.check(f"{v} busy: the next start after SIGTERM shows the window"):
        true(session.start_app(), "the start page came up without the bridge")
        session.main_window()


def check_taken_then_sigterm(session: Session, variant: Variant) -> None:
    """SIGTERM after another program has taken the drop's file address but before it has read the file: the
    application ends as on any SIGTERM, and the staged file stays for that program to read."""
    report = session.report
    v = variant.name
    x11 = session.x11
    slow_target = DropTarget(session, SLOW_TARGET, COPY_GEOMETRY, move_only=False, hold=8.0)
    seed = 10
    phase = {"name": "taken", "id": "7a4e0000-7e57-4d2a-9b1c-00000000007a", "prepare": True, "seed": seed}
    start = press_on_the_handle(session, phase)
    try:
        x11.glide(start, slow_target.centre(), steps=24, pause=0.03)
        time.sleep(0.7)
    finally:
        x11.release()
    staged = None
    with report.check(f"{v} taken: SIGTERM while another program is still taking the drop ends the process "
                      "with status 0 within 10 s"):
        staged = Path(path_of_uri(wait_logged(slow_target.log, "taken ", 20)))
        true(session.app_process.poll() is None, "the application ended before the SIGTERM")
        scenarios.end_with_sigterm(session, "while another program was taking the drop")
    session.stop_app()
    if staged is not None:
        with report.check(f"{v} taken: the file another program took stays after SIGTERM, and it reads every "
                          "byte of it"):
            copied_after_hold(slow_target.log, staged, 6000 + seed)
    session.processes.stop(slow_target.process)
    with report.check(f"{v} taken: the next start after SIGTERM shows the window"):
        true(session.start_app(), "the start page came up without the bridge")
        session.main_window()


def inside_spot(session: Session) -> tuple[int, int]:
    g = session.x11.geometry(session.main_window())
    return g.x + g.width * 2 // 3, g.y + g.height * 2 // 3


# --- single instance and links -----------------------------------------------------------------------------
def app_processes(session: Session) -> list[int]:
    """Processes running the application's executable (the first start and any second start still alive)."""
    found = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            if Path(os.readlink(entry / "exe")) == session.app:
                found.append(int(entry.name))
        except OSError:
            continue
    return found


class Forwarding:
    """Under a window manager: the window is minimised before a second start, and must come back, active."""

    def __init__(self, session: Session, variant: Variant) -> None:
        self.session = session
        self.active = variant.window_manager

    def minimise(self) -> int:
        window = self.session.main_window()
        if self.active:
            self.session.x11.minimise(window)
            deadline = time.monotonic() + 5
            while time.monotonic() < deadline and main_windows(self.session):
                time.sleep(0.1)
            true(not main_windows(self.session), "the window did not minimise")
        return window

    def expect_forward(self, window: int) -> None:
        if not self.active:
            return
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            shown = window in main_windows(self.session)
            if shown and self.session.x11.active_window() == window:
                return
            time.sleep(0.1)
        raise CheckFailed("the main window was not restored, shown and focused")


def main_windows(session: Session) -> list[int]:
    """Visible KESTRUNE windows (X11.visible_windows leaves GTK's 1 x 1 helper windows of drags out)."""
    return session.x11.visible_windows(MAIN_WINDOW)


def expect_one_window(session: Session) -> None:
    windows = main_windows(session)
    if len(windows) != 1:
        described = [session.x11.describe(window) for window in windows]
        raise CheckFailed(f"visible KESTRUNE windows: expected 1, got {len(windows)}: {described}")


def heard(session: Session) -> list[dict]:
    return session.fixture.results("link-events.heard")


def wait_heard(session: Session, count: int, timeout: float) -> list[dict]:
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline and len(heard(session)) < count:
        time.sleep(0.1)
    return heard(session)


def check_links(session: Session, variant: Variant) -> None:
    report = session.report
    v = variant.name
    forwarding = Forwarding(session, variant)
    entry = session.home.data / "applications" / f"{session.application_id}.desktop"

    with report.check(f"{v} links: the scheme handler entry is written and made the default"):
        text = entry.read_text() if entry.is_file() else ""
        true(f"Exec={session.app} %u\n" in text, f"Exec line of {entry}: {text!r}")
        true("MimeType=x-scheme-handler/kestrune;\n" in text, f"MimeType line: {text!r}")
        true("Name=KESTRUNE\n" in text, f"Name line: {text!r}")
        answer = subprocess.run(["gio", "mime", "x-scheme-handler/kestrune"], env=session.env,
                                capture_output=True, text=True, timeout=20).stdout
        true(f"Default application for “x-scheme-handler/kestrune”: {entry.name}" in answer
             or f"Default application for 'x-scheme-handler/kestrune': {entry.name}" in answer,
             f"gio mime: {answer!r}")

    session.fixture.queue("/kestrune/e2e/link-events")
    session.wait_post("link-events.listening", 40)
    expected_codes: list[str] = []

    with report.check(f"{v} links: gio open with a sign-in link reaches the running instance"):
        code = new_code()
        window = forwarding.minimise()
        before = len(heard(session))
        opened = subprocess.run(["gio", "open", f"kestrune://auth?code={code}"], env=session.env,
                                capture_output=True, text=True, timeout=40)
        equal(opened.returncode, 0, f"gio open exit status ({opened.stderr.strip()})")
        events = wait_heard(session, before + 1, 20)
        true(len(events) == before + 1, "the page heard no kestrune-desktop-auth")
        expected_codes.append(code)
        equal(value(events[-1]["taken"], "take_auth_code"), code, "the code the page took")
        forwarding.expect_forward(window)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and len(app_processes(session)) > 1:
            time.sleep(0.2)
        equal(len(app_processes(session)), 1, "processes of the program once the link was handed over")
        expect_one_window(session)

    with report.check(f"{v} links: a second start with a sign-in link: status 0, code taken once"):
        code = new_code()
        window = forwarding.minimise()
        before = len(heard(session))
        status, seconds = session.second_start(f"kestrune://auth/done?state=x&code={code}")
        equal(status, 0, "exit status of the second start")
        true(seconds < 20, f"the second start took {seconds:.1f} s")
        events = wait_heard(session, before + 1, 20)
        true(len(events) == before + 1, "the page heard no kestrune-desktop-auth")
        expected_codes.append(code)
        equal(value(events[-1]["taken"], "take_auth_code"), code, "the code the page took")
        forwarding.expect_forward(window)
        expect_one_window(session)
        print(f"    second start ended after {seconds:.2f} s", flush=True)

    code = new_code()
    forward_only = {
        "no argument": [],
        "two arguments": [f"kestrune://auth?code={code}", f"kestrune://auth?code={code}"],
        "a web address": [f"https://localhost/kestrune?code={code}"],
        "a code of 42 characters": [f"kestrune://auth?code={code[:42]}"],
        "a code of 44 characters": [f"kestrune://auth?code={code}A"],
        "a code holding +": [f"kestrune://auth?code={code[:42]}+"],
        "a code ending in =": [f"kestrune://auth?code={code[:42]}="],
        "the host in capitals": [f"kestrune://AUTH?code={code}"],
        "another host": [f"kestrune://login?code={code}"],
        "a bad first code pair": [f"kestrune://auth?code=short&code={code}"],
    }
    for what, arguments in forward_only.items():
        with report.check(f"{v} links: a second start with {what}: status 0, window forward, no code"):
            window = forwarding.minimise()
            before = len(heard(session))
            status, _ = session.second_start(*arguments)
            equal(status, 0, "exit status of the second start")
            forwarding.expect_forward(window)
            time.sleep(1.0)  # an event (there must be none) would arrive meanwhile
            equal(len(heard(session)), before, "page events")
            expect_one_window(session)

    session.fixture.signal("link-events.stop")
    posted = session.wait_post("link-events", 30)
    r = posted["result"]
    with report.check(f"{v} links: each code handed over once; nothing waits at the end"):
        equal(value(r["before"], "take_auth_code before"), None, "before any link")
        equal(r["events"], len(expected_codes), "events heard")
        equal([value(taken, "take_auth_code") for taken in r["codes"]], expected_codes, "codes taken")
        equal(value(r["after"], "take_auth_code at the end"), None, "at the end")


def check_close(session: Session, variant: Variant) -> None:
    """After the drags (GTK keeps helper windows named KESTRUNE from then on) the close request must still reach
    the main window, and the process end with status 0."""
    if session.app_process is None or session.app_process.poll() is not None:
        raise CheckFailed("the application was not running any more after the drags")
    scenarios.close_window(session, prefix=f"{variant.name} after the drags: ")


def check_start_with_link(session: Session, variant: Variant) -> None:
    with session.report.check(f"{variant.name} links: a start with a sign-in link: the code waits, taken once"):
        code = new_code()
        session.stop_app()
        session.start_app(f"kestrune://auth?code={code}")
        r = session.open_page("/kestrune/e2e/take-code", "take-code")["result"]
        equal(value(r["first"], "take_auth_code"), code, "first take")
        equal(value(r["second"], "take_auth_code"), None, "second take")


def check_without_bus(session: Session, variant: Variant) -> None:
    """Without a session bus every start runs on its own, and says so once on standard error."""
    with session.report.check(f"{variant.name} single instance without a session bus: each start runs, with a notice"):
        session.stop_app()
        env = dict(session.env, DBUS_SESSION_BUS_ADDRESS=f"unix:path={session.home.root / 'no-bus'}")
        logs = []
        started = []
        try:
            for number in (1, 2):
                name = f"kestrune-no-bus-{number}"
                logs.append(session.processes.log_dir / f"{name}.log")
                started.append(session.processes.spawn(name, [str(session.app)], env))
                deadline = time.monotonic() + 60
                while time.monotonic() < deadline and len(main_windows(session)) < number:
                    true(started[-1].poll() is None, f"start {number} ended with status {started[-1].returncode}")
                    time.sleep(0.2)
            equal(len(main_windows(session)), 2, "visible KESTRUNE windows")
            for log in logs:
                lines = [line for line in log.read_text(errors="replace").splitlines() if "D-Bus" in line]
                equal(len(lines), 1, f"notices about the session bus in {log.name}")
        finally:
            for process in started:
                session.processes.stop(process)


# --- one run -------------------------------------------------------------------------------------------
def run_variant(variant: Variant, options: argparse.Namespace, report: Report, artifacts: Path,
                scratch: Path) -> None:
    artifacts = artifacts / variant.name
    artifacts.mkdir(parents=True)
    try:
        with surroundings(options, report, artifacts, scratch / variant.name,
                          window_manager=variant.window_manager) as around:
            session = around.session
            print(f"---- {variant.name}: display {session.env['DISPLAY']}, HOME {session.home.home}", flush=True)
            for name, step in (
                ("drag", check_drags),
                ("close after the drags", check_close),
                ("busy then sigterm", check_busy_then_sigterm),
                ("taken then sigterm", check_taken_then_sigterm),
                ("links", check_links),
                ("start with a link", check_start_with_link),
                ("no session bus", check_without_bus),
            ):
                if options.only and name.split()[0] not in options.only:
                    continue
                try:
                    if name in ("drag", "busy then sigterm", "taken then sigterm", "links") and (
                            session.app_process is None or session.app_process.poll() is not None):
                        session.start_app()
                    step(session, variant)
                except (StartFailed, CheckFailed, NotExercised) as problem:
                    report.add(f"{variant.name} {name}", "FAIL", str(problem))
                except Exception:  # a fault in the driver or an unexpected page answer: report it and go on
                    report.add(f"{variant.name} {name}: ran to the end", "FAIL", traceback.format_exc(limit=4))
    except StartFailed as problem:
        report.add(f"{variant.name}: start", "FAIL", str(problem))


def parse_arguments() -> argparse.Namespace:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    add_build_arguments(parser)
    parser.add_argument("--artifacts", type=Path, default=Path("e2e-drag-links-artifacts"),
                        help="folder for logs and screenshots")
    parser.add_argument("--variants", nargs="*", choices=[v.name for v in VARIANTS], help="only these runs")
    parser.add_argument("--only", nargs="*", choices=("drag", "close", "busy", "taken", "links", "start", "no"),
                        help="only these checks")
    return parser.parse_args()


def main() -> int:
    options = parse_arguments()

    def gtk_bindings() -> str | None:
        found = subprocess.run([SYSTEM_PYTHON, "-c", "import gi; gi.require_version('Gtk', '3.0')"],
                               capture_output=True, timeout=30)
        return None if found.returncode == 0 else "the drop target needs python3-gi with GTK 3 (run scripts/install-deps)"

    def body(report: Report, artifacts: Path, scratch: Path) -> None:
        for variant in VARIANTS:
            if not options.variants or variant.name in options.variants:
                run_variant(variant, options, report, artifacts, scratch)

    return run_driver("e2e-drag-links", options, ("Xvfb", "openbox", "dbus-daemon", "xdotool", "xwininfo", "xprop",
                                                  "gio", SYSTEM_PYTHON),
                      body, preflight=gtk_bindings, needs_a_pass=True)


if __name__ == "__main__":
    sys.exit(main())
