#!/usr/bin/env python3
"""Starts the installed program as a new user would and checks how the desktop sees it.

On X (Xvfb, with a private D-Bus session bus and a throwaway HOME): a window titled KESTRUNE appears, its
WM_CLASS carries the desktop entry's StartupWMClass, the links of the scheme go to the installed entry and the
program wrote nothing of its own (no entry, no default in mimeapps.list), and closing the window ends the
program with status 0. On Wayland (Weston nested in the same Xvfb): the window appears with the entry's name
as its app id; a screenshot of it is kept.
The release build cannot reach its service from here, so the window shows whatever page it falls back to.

    tests/package/check_installed.py --program /usr/bin/kestrune \\
        --entry /usr/share/applications/com.farrowdeck.kestrune.desktop --artifacts build/release/package-check
"""

from __future__ import annotations

import argparse
import configparser
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent
sys.path.insert(0, str(ROOT / "demo"))
sys.path.insert(0, str(ROOT / "tests" / "e2e"))

from e2e_support.home import TestHome  # noqa: E402
from e2e_support.processes import Processes, StartFailed, start_display, start_session_bus  # noqa: E402
from e2e_support.report import CheckFailed, Report, equal, true  # noqa: E402
from e2e_support.session import MAIN_WINDOW, base_environment, stop_on_sigterm  # noqa: E402
from e2e_support.wayland import start_weston  # noqa: E402
from e2e_support.x11 import X11  # noqa: E402


def entry_values(entry: Path) -> dict[str, str]:
    parser = configparser.ConfigParser(interpolation=None, strict=False)
    parser.optionxform = str  # keys are case-sensitive
    parser.read(entry)
    return dict(parser["Desktop Entry"])


def wait_exit(process: subprocess.Popen, timeout: float) -> int | None:
    try:
        return process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        return None


def check_on_x(options, report: Report, processes: Processes, home: TestHome, env: dict[str, str]) -> None:
    entry = entry_values(options.entry)
    entry_id = options.entry.name
    x11 = X11(env)
    with report.check("installed: a window titled KESTRUNE appears on X"):
        program = processes.spawn("kestrune-x11", [str(options.program)], env)
        window = x11.wait_window(MAIN_WINDOW, 90)
        if window is None:
            raise CheckFailed(f"no window titled KESTRUNE within 90 s (status {program.poll()})")
        x11.screenshot(options.artifacts / "installed-x11.png")
    with report.check("installed: WM_CLASS carries the desktop entry's StartupWMClass"):
        wm_class = x11.wm_class(window)
        print(f"    WM_CLASS {wm_class}; StartupWMClass={entry.get('StartupWMClass')}", flush=True)
        true(entry.get("StartupWMClass") in wm_class, f"WM_CLASS {wm_class}")
    with report.check("installed: links of the scheme go to the installed entry; no entry of the program's own"):
        own = home.data / "applications" / entry_id
        true(not own.exists(), f"the program wrote {own}")
        defaults = (home.config / "mimeapps.list").read_text()
        true("x-scheme-handler/kestrune" not in defaults, f"the program set a default: {defaults!r}")
        answer = subprocess.run(["gio", "mime", "x-scheme-handler/kestrune"], env=env, capture_output=True,
                                text=True, timeout=20).stdout
        true(entry_id in answer, f"gio mime x-scheme-handler/kestrune: {answer!r}")
    with report.check("installed: closing the window ends the program with status 0"):
        x11.request_close(window)
        status = wait_exit(program, 20)
        processes.stop(program)
        equal(status, 0, "exit status after closing the window")


def check_on_wayland(options, report: Report, processes: Processes, env: dict[str, str]) -> None:
    entry_id = options.entry.name.removesuffix(".desktop")
    with report.check("installed: on Wayland the window appears, its app id the desktop entry's name"):
        weston = start_weston(processes, env, Path(env["XDG_RUNTIME_DIR"]))
        program = processes.spawn("kestrune-wayland", [str(options.program)], weston.wayland_env)
        window = weston.wait_toplevel(MAIN_WINDOW, 90)
        if window is None:
            raise CheckFailed(f"no Wayland window titled KESTRUNE within 90 s (status {program.poll()})")
        time.sleep(3)  # the fallback page settles
        shot = options.artifacts / "installed-wayland.png"
        if weston.screenshot(shot):
            print(f"note: the installed program under Wayland: {shot}", flush=True)
        equal(window.app_id, entry_id, "the window's app id")
        weston.click(window.close_button())
        equal(wait_exit(program, 20), 0, "exit status after the close button")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", type=Path, required=True, help="the installed executable")
    parser.add_argument("--entry", type=Path, required=True, help="the installed desktop entry")
    parser.add_argument("--artifacts", type=Path, required=True, help="folder for logs and screenshots")
    options = parser.parse_args()
    options.artifacts = options.artifacts.resolve()
    options.artifacts.mkdir(parents=True, exist_ok=True)
    report = Report()
    scratch = Path(tempfile.mkdtemp(prefix="kestrune-installed-"))
    processes = Processes(options.artifacts)
    stop_on_sigterm()
    try:
        home = TestHome(scratch)
        home.create()
        env = home.environment(base_environment())
        env["DISPLAY"] = start_display(processes, env)
        env["DBUS_SESSION_BUS_ADDRESS"] = start_session_bus(processes, env, home.runtime)
        check_on_x(options, report, processes, home, env)
        check_on_wayland(options, report, processes, env)
    except StartFailed as problem:
        report.add("installed: start", "FAIL", str(problem))
    except KeyboardInterrupt:
        report.add("installed", "FAIL", "interrupted (time limit?)")
    finally:
        processes.stop_all()
        shutil.rmtree(scratch, ignore_errors=True)
    report.summary()
    return 1 if report.count("FAIL") or report.count("PASS") == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
