"""What a drop target (drop_target.py) logged: one line per event, read back by the drag checks."""

from __future__ import annotations

import time
import urllib.parse
from pathlib import Path

from .report import CheckFailed


def logged_lines(log: Path) -> list[str]:
    try:
        return log.read_text().splitlines()
    except FileNotFoundError:
        return []


def path_of_uri(uri: str) -> str:
    """The local path a file URI names; empty for any other URI."""
    parsed = urllib.parse.urlsplit(uri)
    return urllib.parse.unquote(parsed.path) if parsed.scheme == "file" else ""


def wait_logged(log: Path, prefix: str, timeout: float) -> str:
    """The first line that starts with `prefix`, without the prefix, once the target has logged it."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = [line for line in logged_lines(log) if line.startswith(prefix)]
        if found:
            return found[0].removeprefix(prefix)
        time.sleep(0.1)
    raise CheckFailed(f"{log.name} has no {prefix.strip()!r} line after {timeout:.0f} s: {logged_lines(log)}")


def copied_after_hold(log: Path, staged: Path, size: int) -> None:
    """Checks that a target run with --hold read `staged` in full after the application had ended."""
    uri, count = wait_logged(log, "copied ", 20).rsplit(" ", 1)
    if Path(path_of_uri(uri)) != staged:
        raise CheckFailed(f"the other program read {uri}, not {staged}")
    if int(count) != size:
        raise CheckFailed(f"the other program read {count} bytes of {staged}, not {size}")
    if not staged.is_file():
        raise CheckFailed(f"{staged} is gone")
