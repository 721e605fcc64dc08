#!/usr/bin/env python3
"""End-to-end checks of KESTRUNE desktop in the real engine: the window, refused callers, the navigation rule,
every command, large saves, the folder picker, the demo page and closing the window.

Starts a virtual display with a window manager, a private D-Bus session bus, the demo service (with its test
pages and control channel) and the application in a throwaway HOME, then opens check pages in the
application's window, drives the folder picker with xdotool, and checks the replies, the files written and
what the (recording) default handler was asked to open. Everything started is stopped at the end. Drags,
sign-in links and second starts are checked by test_drag_and_links.py.

    tests/e2e/run_e2e.py --app build/dev/src/backends/gtk/kestrune --cert build/dev/demo-tls/cert.pem \\
        --key build/dev/demo-tls/key.pem
"""

from __future__ import annotations

import argparse
import sys
import traceback
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
sys.path.insert(0, str(ROOT / "demo"))
sys.path.insert(0, str(HERE))

from e2e_support import scenarios  # noqa: E402
from e2e_support.assembly import run_driver, surroundings  # noqa: E402
from e2e_support.processes import StartFailed  # noqa: E402
from e2e_support.report import Report  # noqa: E402
from e2e_support.session import Session, add_build_arguments, resolves_to_loopback  # noqa: E402

SCENARIOS = (
    "window", "untrusted-paths", "hostile-frames", "other-port", "sign-in-pages", "navigation", "outside-frames",
    "commands", "save-large", "outside-links", "application-window", "frame-busting", "upload-budget",
    "reload-save", "folder-picker", "demo-page", "web-process-crash", "offline-start", "picker-sigterm",
    "slow-naming-sigterm", "failing-disk", "hung-folder", "close",
)


def parse_arguments() -> argparse.Namespace:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    add_build_arguments(parser)
    parser.add_argument("--version", default="0.1.0", help="the application's version text")
    parser.add_argument("--artifacts", type=Path, default=Path("e2e-artifacts"),
                        help="folder for logs and screenshots (default ./e2e-artifacts)")
    parser.add_argument("--only", nargs="*", choices=SCENARIOS, help="run only these checks (in the usual order)")
    parser.add_argument("--keep-home", action="store_true", help="keep the throwaway HOME for inspection")
    return parser.parse_args()


def main() -> int:
    options = parse_arguments()

    def body(report: Report, artifacts: Path, scratch: Path) -> None:
        with surroundings(options, report, artifacts, scratch, window_manager=True) as around:
            session = around.session
            print(f"e2e: display {session.env['DISPLAY']}, HOME {session.home.home}, artifacts {artifacts}",
                  flush=True)
            if not session.start_app():
                raise StartFailed("the start page loaded without window.kestruneDesktop.invoke; nothing to check")
            report.add("start: the application opens its start page with the bridge", "PASS")
            run(session, options, around.stop_service, around.start_service)

    return run_driver("e2e", options, ("Xvfb", "openbox", "dbus-daemon", "xdotool", "xwininfo", "xprop", "strace"),
                      body, keep_scratch=options.keep_home)


def run(session: Session, options: argparse.Namespace, stop_service, restart_service) -> None:
    chosen = set(options.only or SCENARIOS)
    www = resolves_to_loopback(f"www.{options.host}")
    steps = {
        "window": lambda: scenarios.window(session),
        # Refused callers first, while the library folder and the settings file do not exist yet.
        "untrusted-paths": lambda: scenarios.untrusted_paths(session),
        "hostile-frames": lambda: scenarios.hostile_frames(session, with_other_host=www),
        "other-port": lambda: scenarios.other_port(session),
        "sign-in-pages": lambda: scenarios.sign_in_pages(session),
        "navigation": lambda: scenarios.navigation(session),
        "outside-frames": lambda: scenarios.outside_frames(session),
        "commands": lambda: scenarios.commands(session, options.version),
        "save-large": lambda: scenarios.save_large(session),
        "outside-links": lambda: scenarios.outside_links(session),
        "application-window": lambda: scenarios.application_window(session),
        "frame-busting": lambda: scenarios.frame_busting(session),
        "upload-budget": lambda: scenarios.upload_budget(session),
        "reload-save": lambda: scenarios.reload_during_save(session),
        "folder-picker": lambda: scenarios.folder_picker(session),
        "demo-page": lambda: scenarios.demo_page(session),
        "web-process-crash": lambda: scenarios.web_process_crash(session),
        "offline-start": lambda: scenarios.offline_start(session, stop_service, restart_service),
        "picker-sigterm": lambda: scenarios.picker_sigterm(session),
        "slow-naming-sigterm": lambda: scenarios.sigterm_with_slow_naming(session),
        "failing-disk": lambda: scenarios.failing_disk(session),
        "hung-folder": lambda: scenarios.hung_folder(session),
        "close": lambda: scenarios.close_window(session),
    }
    for name in SCENARIOS:
        if name not in chosen:
            continue
        print(f"---- {name}", flush=True)
        try:
            running = session.app_process is not None and session.app_process.poll() is None
            if not running and name != "close":
                session.start_app()
            steps[name]()
        except StartFailed as problem:
            session.report.add(f"{name}: start the application", "FAIL", str(problem))
        except Exception:  # a fault in the driver or an unexpected page answer: report it and go on
            session.report.add(f"{name}: ran to the end", "FAIL", traceback.format_exc(limit=4))
    # Whatever ran, the window's thread never reached a file operation of ours (the application logs each one).
    touched = [line for line in session.app_log_since(0).splitlines() if "reached from the window's thread" in line]
    session.report.add("the window's thread touched no file in any of the runs", "FAIL" if touched else "PASS",
                       "\n".join(sorted(set(touched)))[:2000])


if __name__ == "__main__":
    sys.exit(main())
