"""What every end-to-end driver sets up the same way, written once: the surroundings of a run (the throwaway
HOME, the demo service with its fixture on the port the build was made for plus a second https port and a
plain http one, the virtual display with openbox or Weston when asked, the private session bus, and the
Session that ties them to the application), and the skeleton of a driver's main (the preflight, the artifacts
folder, the scratch folder, the clean-up on SIGTERM, the summary and the exit status)."""

from __future__ import annotations

import argparse
import json
import shutil
import sys
import tempfile
import time
from collections.abc import Callable, Iterator
from contextlib import contextmanager
from dataclasses import dataclass
from pathlib import Path

from kestrune_service import listeners
from kestrune_service.fixture import Fixture
from kestrune_service.samples import build_catalogue
from kestrune_service.site import Service

from .home import TestHome
from .processes import Processes, StartFailed, start_display, start_session_bus, start_window_manager
from .report import Report
from .session import Ports, Session, application_id, base_environment, free_port, preflight_problem, stop_on_sigterm
from .wayland import Weston, start_weston

PAGES = Path(__file__).resolve().parent.parent / "pages"


@dataclass
class Surroundings:
    session: Session
    weston: Weston | None
    stop_service: Callable[[], None]
    start_service: Callable[[], None]


@contextmanager
def surroundings(options: argparse.Namespace, report: Report, artifacts: Path, scratch: Path, *,
                 window_manager: bool = False, weston: bool = False) -> Iterator[Surroundings]:
    """Sets a run up in `scratch`, logging into `artifacts`; on the way out stops every process it started
    (the application included), closes the service and keeps what the pages reported in page-results.json.
    With `weston`, the session's environment is the compositor's (the application and its helpers start
    as Wayland clients)."""
    processes = Processes(artifacts)
    fixture = None
    listening = None
    try:
        home = TestHome(scratch)
        home.create()
        fixture = Fixture()
        service = Service(catalogue=build_catalogue(), fixture=fixture, fixture_pages=PAGES, quiet=True)
        ports = Ports(service=options.port, other_https=free_port(), plain_http=free_port())

        def start_service() -> None:
            nonlocal listening
            listening = listeners.start(service, port=ports.service, cert=options.cert, key=options.key,
                                        extra_https_port=ports.other_https, http_port=ports.plain_http)

        def stop_service() -> None:
            nonlocal listening
            if listening is not None:
                listening.close()
                listening = None

        start_service()
        env = home.environment(base_environment())
        env["DISPLAY"] = start_display(processes, env)
        if window_manager:
            start_window_manager(processes, env)
        env["DBUS_SESSION_BUS_ADDRESS"] = start_session_bus(processes, env, home.runtime)
        compositor = start_weston(processes, env, home.runtime) if weston else None
        session = Session(
            app=options.app.resolve(), application_id=application_id(options.host), host=options.host,
            ports=ports, home=home, processes=processes, service=service, fixture=fixture,
            env=compositor.wayland_env if compositor is not None else env, artifacts=artifacts, report=report,
        )
        yield Surroundings(session, compositor, stop_service, start_service)
    finally:
        processes.stop_all()
        if fixture is not None:
            # Everything the pages reported, for a look after the run.
            (artifacts / "page-results.json").write_text(json.dumps(fixture.all_results(), indent=2))
        if listening is not None:
            listening.close()


def run_driver(name: str, options: argparse.Namespace, programs: tuple[str, ...],
               body: Callable[[Report, Path, Path], None], *, preflight: Callable[[], str | None] | None = None,
               needs_a_pass: bool = False, keep_scratch: bool = False) -> int:
    """A driver's main: checks that the application and `programs` are there (and `preflight`, if given),
    empties the artifacts folder, runs `body(report, artifacts, scratch)` with a scratch folder of its own,
    prints the summary, and gives the exit status: 2 when the run could not begin, 1 on any FAIL (or, with
    `needs_a_pass`, when nothing passed), else 0."""
    report = Report()
    problem = preflight_problem(options.app, options.host, options.port, programs)
    if not problem and preflight is not None:
        problem = preflight()
    if problem:
        print(f"{name}: {problem}", file=sys.stderr)
        return 2
    artifacts = options.artifacts.resolve()
    if artifacts.exists():
        shutil.rmtree(artifacts)
    artifacts.mkdir(parents=True)
    scratch = Path(tempfile.mkdtemp(prefix=f"kestrune-{name}-"))
    # ctest ends a test that runs over its time with SIGTERM: clean up then too.
    stop_on_sigterm()
    started = time.monotonic()
    try:
        body(report, artifacts, scratch)
    except StartFailed as problem:
        report.add("start", "FAIL", str(problem))
    except listeners.PortBusy as problem:
        report.add("start", "FAIL", f"{problem}; the application was built for this port, so stop whatever "
                                    "listens there and run again")
    except KeyboardInterrupt:
        report.add("run", "FAIL", "interrupted (time limit?)")
    finally:
        if keep_scratch:
            print(f"{name}: the throwaway HOME stays at {scratch}", flush=True)
        else:
            shutil.rmtree(scratch, ignore_errors=True)
    report.summary()
    print(f"{name}: {time.monotonic() - started:.0f} s; logs in {artifacts}", flush=True)
    return 1 if report.count("FAIL") or (needs_a_pass and report.count("PASS") == 0) else 0
