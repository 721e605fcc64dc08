"""The processes of one run: a virtual X display with a window manager, a D-Bus session bus, and the
application itself. Each runs in its own process group, and every one is stopped at the end, with bounded
waits, whatever happened."""

from __future__ import annotations

import os
import select
import shutil
import signal
import subprocess
import time
from pathlib import Path


class StartFailed(RuntimeError):
    pass


class Processes:
    def __init__(self, log_dir: Path) -> None:
        self.log_dir = log_dir
        self._running: list[tuple[str, subprocess.Popen]] = []

    def spawn(self, name: str, argv: list[str], env: dict[str, str], **options) -> subprocess.Popen:
        log = open(self.log_dir / f"{name}.log", "ab")
        options.setdefault("stdout", log)
        options.setdefault("stderr", log)
        process = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, start_new_session=True, **options)
        log.close()
        self._running.append((name, process))
        return process

    def stop(self, process: subprocess.Popen, grace: float = 5.0) -> int | None:
        """Ends the process's group (SIGTERM, then SIGKILL after `grace` seconds); gives its exit status."""
        if process.poll() is None:
            _signal_group(process, signal.SIGTERM)
            try:
                process.wait(timeout=grace)
            except subprocess.TimeoutExpired:
                _signal_group(process, signal.SIGKILL)
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    pass
        else:
            _signal_group(process, signal.SIGKILL)  # anything the process left behind in its group
        self._running = [(n, p) for n, p in self._running if p is not process]
        return process.returncode

    def stop_all(self) -> None:
        for _, process in reversed(list(self._running)):
            self.stop(process, grace=3.0)


def _signal_group(process: subprocess.Popen, number: int) -> None:
    try:
        os.killpg(process.pid, number)  # the group that start_new_session gave this process
    except (ProcessLookupError, PermissionError):
        pass


def require_programs(*names: str) -> None:
    missing = [name for name in names if shutil.which(name) is None]
    if missing:
        raise StartFailed(f"missing programs: {', '.join(missing)} (run scripts/install-deps)")


def start_display(processes: Processes, env: dict[str, str], size: str = "1600x1000x24") -> str:
    """Starts Xvfb on a free display number (it picks one itself) and gives the DISPLAY value."""
    read_end, write_end = os.pipe()
    try:
        server = processes.spawn(
            "xvfb",
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", size, "-nolisten", "tcp", "-noreset"],
            env,
            pass_fds=(write_end,),
        )
        os.close(write_end)
        write_end = -1
        # Xvfb writes the number and then a line break; closing the pipe before the break arrives kills it.
        text = b""
        deadline = time.monotonic() + 20
        while not text.endswith(b"\n") and time.monotonic() < deadline:
            ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.monotonic()))
            chunk = os.read(read_end, 64) if ready else b""
            if not chunk:
                break
            text += chunk
        number = text.decode().strip()
    finally:
        os.close(read_end)
        if write_end >= 0:
            os.close(write_end)
    if not number.isdigit():
        processes.stop(server)
        raise StartFailed("Xvfb did not start (see xvfb.log)")
    return f":{number}"


def start_window_manager(processes: Processes, env: dict[str, str]) -> None:
    processes.spawn("openbox", ["openbox", "--sm-disable"], env)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        probe = subprocess.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env, capture_output=True, text=True, timeout=5
        )
        if "window id" in probe.stdout:
            return
        time.sleep(0.1)
    raise StartFailed("the window manager did not come up (see openbox.log)")


def start_session_bus(processes: Processes, env: dict[str, str], runtime: Path) -> str:
    """A private D-Bus session bus; gives its address."""
    address = f"unix:path={runtime / 'bus'}"
    processes.spawn(
        "dbus",
        ["dbus-daemon", "--session", "--nofork", "--nopidfile", f"--address={address}"],
        env,
    )
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        if (runtime / "bus").exists():
            return address
        time.sleep(0.05)
    raise StartFailed("dbus-daemon did not start (see dbus.log)")
