"""One end-to-end run: the demo service with its control channel, the throwaway user, the display, the bus
and the application, and the means to open a check page in the application's window and wait for what it saw."""

from __future__ import annotations

import argparse
import os
import secrets
import signal
import socket
import string
import subprocess
import time
from dataclasses import dataclass, field
from pathlib import Path

from kestrune_service.fixture import Fixture
from kestrune_service.site import Service

from .home import TestHome
from .processes import Processes, StartFailed, require_programs
from .report import CheckFailed, Report
from .x11 import X11

MAIN_WINDOW = "^KESTRUNE$"


@dataclass
class Ports:
    service: int
    other_https: int
    plain_http: int


@dataclass
class Session:
    app: Path
    application_id: str
    host: str
    ports: Ports
    home: TestHome
    processes: Processes
    service: Service
    fixture: Fixture
    env: dict[str, str]
    artifacts: Path
    report: Report
    x11: X11 = field(init=False)
    app_process: subprocess.Popen | None = None

    def __post_init__(self) -> None:
        self.x11 = X11(self.env)

    @property
    def origin(self) -> str:
        return f"https://{self.host}:{self.ports.service}"

    # --- the application ----------------------------------------------------------------------------
    def launch_app(self, *arguments: str) -> subprocess.Popen:
        """Starts the application without waiting for its page."""
        self.app_process = self.processes.spawn("kestrune", [str(self.app), *arguments], self.env)
        return self.app_process

    def start_app(self, *arguments: str, timeout: float = 90) -> bool:
        """Starts the application and waits until its start page runs; gives whether the page has the bridge."""
        self.fixture.new_runner()
        polls = self.fixture.runner_polls
        self.launch_app(*arguments)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            bridge = self.fixture.wait_runner(0.5, after_polls=polls)
            if bridge is not None:
                return bridge
            if self.app_process.poll() is not None:
                raise StartFailed(
                    f"the application ended with status {self.app_process.returncode} before its page loaded "
                    f"(see {self.processes.log_dir / 'kestrune.log'})"
                )
        raise StartFailed(f"the start page did not load within {timeout:.0f} s (see kestrune.log)")

    def restart_app(self) -> bool:
        if self.app_process is not None:
            self.processes.stop(self.app_process)
        return self.start_app()

    def second_start(self, *arguments: str, timeout: float = 40) -> tuple[int | None, float]:
        """Starts the program again while it runs; gives the second process's exit status and duration."""
        started = time.monotonic()
        process = self.processes.spawn("kestrune-second", [str(self.app), *arguments], self.env)
        try:
            process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            pass
        status = self.processes.stop(process)
        return status, time.monotonic() - started

    def owns_bus_name(self) -> bool | None:
        """Whether the running application holds its identifier on the session bus (the single-instance
        facility); None when that cannot be asked."""
        try:
            answer = subprocess.run(
                ["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                 "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner", self.application_id],
                env=self.env, capture_output=True, text=True, timeout=10,
            )
        except (OSError, subprocess.TimeoutExpired):
            return None
        if answer.returncode != 0:
            return None
        return "true" in answer.stdout

    def main_window(self, timeout: float = 20) -> int:
        window = self.x11.wait_window(MAIN_WINDOW, timeout)
        if window is None:
            raise CheckFailed("no visible window titled KESTRUNE")
        return window

    # --- check pages --------------------------------------------------------------------------------
    def open_page(self, path: str, name: str, timeout: float = 60) -> dict:
        """Has the start page open `path` and waits for the result posted under `name`."""
        self.fixture.queue(path)
        posted = self.fixture.wait_result(name, timeout)
        if posted is None:
            self._recover(f"{name} posted nothing within {timeout:.0f} s")
        if not isinstance(posted, dict) or "result" not in posted:
            raise CheckFailed(f"{name}: unexpected post {posted!r}")
        result = posted["result"]
        if isinstance(result, dict) and "harnessError" in result:
            raise CheckFailed(f"{name}: the page failed: {result['harnessError']}")
        return posted

    def wait_post(self, key: str, timeout: float) -> object:
        posted = self.fixture.wait_result(key, timeout)
        if posted is None:
            self._recover(f"the page posted no {key} within {timeout:.0f} s")
        return posted

    def _recover(self, reason: str) -> None:
        # The window may be stuck on a page that will never go back: start afresh so later checks still run.
        self.screenshot(f"stuck-{int(time.time())}")
        try:
            self.restart_app()
        except StartFailed as error:
            reason += f"; restarting the application failed too: {error}"
        raise CheckFailed(reason)

    # --- the application's debug log (KESTRUNE_LOG=debug, see home.py) -----------------------------------
    @property
    def app_log(self) -> Path:
        return self.processes.log_dir / "kestrune.log"

    def app_log_size(self) -> int:
        try:
            return self.app_log.stat().st_size
        except FileNotFoundError:
            return 0

    def app_log_since(self, offset: int) -> str:
        try:
            with open(self.app_log, "rb") as log:
                log.seek(offset)
                return log.read().decode(errors="replace")
        except FileNotFoundError:
            return ""

    def wait_app_log(self, offset: int, *texts: str, timeout: float = 30) -> str:
        """Waits until the log written since `offset` holds every text; gives that part of the log."""
        deadline = time.monotonic() + timeout
        while True:
            written = self.app_log_since(offset)
            if all(text in written for text in texts):
                return written
            if time.monotonic() > deadline:
                missing = [text for text in texts if text not in written]
                raise CheckFailed(f"the application's log never said {missing!r} (see {self.app_log})")
            time.sleep(0.2)

    def screenshot(self, name: str) -> Path | None:
        path = self.artifacts / f"{name}.png"
        return path if self.x11.screenshot(path) else None

    def stop_app(self) -> int | None:
        if self.app_process is None:
            return None
        status = self.processes.stop(self.app_process)
        self.app_process = None
        return status


def application_id(host: str) -> str:
    """The identifier the application uses on the bus and for its config folder: the host reversed."""
    return ".".join(reversed(host.split("."))) + ".kestrune"


def new_code() -> str:
    """A well-formed sign-in code: 43 characters of the URL-safe alphabet."""
    alphabet = string.ascii_letters + string.digits + "-_"
    return "".join(secrets.choice(alphabet) for _ in range(43))


def free_port() -> int:
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def port_is_free(port: int) -> bool:
    for family, address in ((socket.AF_INET, "127.0.0.1"), (socket.AF_INET6, "::1")):
        try:
            with socket.socket(family) as probe:
                probe.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
                probe.bind((address, port))
        except OSError as error:
            if error.errno in (98,):  # EADDRINUSE
                return False
    return True


def resolves_to_loopback(host: str) -> bool:
    try:
        addresses = {info[4][0] for info in socket.getaddrinfo(host, None)}
    except OSError:
        return False
    return bool(addresses) and all(a.startswith("127.") or a == "::1" for a in addresses)


def add_build_arguments(parser: argparse.ArgumentParser) -> None:
    """The application under test and the service it was built for."""
    parser.add_argument("--app", type=Path, required=True, help="the kestrune executable")
    parser.add_argument("--cert", type=Path, required=True, help="the development certificate (PEM)")
    parser.add_argument("--key", type=Path, required=True, help="its private key (PEM)")
    parser.add_argument("--host", default="localhost", help="the service host the application was built for")
    parser.add_argument("--port", type=int, default=8443, help="the service port the application was built for")


def _interrupt(*_: object) -> None:
    raise KeyboardInterrupt


def stop_on_sigterm() -> None:
    """ctest's timeout sends SIGTERM: end the run as Ctrl+C would, so every process started is stopped."""
    signal.signal(signal.SIGTERM, _interrupt)


def preflight_problem(app: Path, host: str, port: int, programs: tuple[str, ...]) -> str | None:
    """What keeps a run from starting: no executable, a build for another host, a busy port or a missing
    program; None when the run can go ahead."""
    if not app.is_file() or not os.access(app, os.X_OK):
        return f"{app} is not an executable; build the application first"
    if host != "localhost" or not resolves_to_loopback(host):
        return f"the application serves {host}; these checks need a build for localhost (the dev preset)"
    if not port_is_free(port):
        return (f"port {port} is busy; the application was built for it, so stop whatever listens there "
                "(perhaps a running demo service) and run again")
    try:
        require_programs(*programs)
    except StartFailed as problem:
        return f"{problem} (run scripts/install-deps)"
    return None


def base_environment() -> dict[str, str]:
    return dict(os.environ)
