#!/usr/bin/env python3
"""Load through the real application: 10,000 small calls in one burst from the trusted page, then 50 saves of
16 MiB at once. Every call must get exactly one reply (and the right one), every file must hold exactly the
bytes sent (SHA-256), and the application's memory must come back near where it started. The application's
resident memory (VmRSS of its own process) is sampled all along; baseline, peak and settled values are
printed and written to load.json in the artifacts folder.

    tests/e2e/test_load.py --app build/dev/src/backends/gtk/kestrune \\
        --cert build/dev/demo-tls/cert.pem --key build/dev/demo-tls/key.pem [--burst N --saves N --mib N]
"""

from __future__ import annotations

import argparse
import json
import sys
import threading
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
sys.path.insert(0, str(ROOT / "demo"))
sys.path.insert(0, str(HERE))

from e2e_support.assembly import run_driver, surroundings  # noqa: E402
from e2e_support.home import sha256_of  # noqa: E402
from e2e_support.processes import StartFailed  # noqa: E402
from e2e_support.report import Report, equal, true  # noqa: E402
from e2e_support.session import Session, add_build_arguments  # noqa: E402

MIB = 1048576
# Settled memory may stay this far above the baseline: the allocator keeps some freed memory for reuse, and
# the engine's caches grow with use. Fifty bodies held at once are 800 MiB, so a leak of them shows plainly.
SETTLED_MARGIN = 128 * MIB


def rss_bytes(pid: int) -> int | None:
    try:
        for line in Path(f"/proc/{pid}/status").read_text().splitlines():
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024
    except OSError:
        return None
    return None


class MemoryWatch:
    """Samples a process's resident memory every 50 ms in the background and keeps the peak."""

    def __init__(self, pid: int) -> None:
        self.pid = pid
        self.peak = 0
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def __enter__(self) -> "MemoryWatch":
        self._thread.start()
        return self

    def __exit__(self, *_: object) -> None:
        self._stop.set()
        self._thread.join()

    def _run(self) -> None:
        while not self._stop.is_set():
            value = rss_bytes(self.pid)
            if value is not None:
                self.peak = max(self.peak, value)
            self._stop.wait(0.05)


def settled_rss(pid: int, timeout: float = 30) -> int:
    """The resident memory once it stops falling (three samples a second apart within 4 MiB), or the last
    sample after `timeout`."""
    samples: list[int] = []
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = rss_bytes(pid)
        if value is None:
            break
        samples.append(value)
        if len(samples) >= 3 and max(samples[-3:]) - min(samples[-3:]) < 4 * MIB:
            break
        time.sleep(1)
    return samples[-1] if samples else 0


def parse_arguments() -> argparse.Namespace:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    add_build_arguments(parser)
    parser.add_argument("--artifacts", type=Path, default=Path("e2e-artifacts-load"),
                        help="folder for logs and the memory figures (default ./e2e-artifacts-load)")
    parser.add_argument("--burst", type=int, default=10000, help="small calls in the burst")
    parser.add_argument("--saves", type=int, default=50, help="saves sent at once")
    parser.add_argument("--mib", type=int, default=16, help="MiB in each save")
    return parser.parse_args()


def run(session: Session, options: argparse.Namespace, figures: dict) -> None:
    report = session.report
    pid = session.app_process.pid
    time.sleep(2)  # the start page has just loaded: let the engine calm down
    figures["baseline_rss_mib"] = round(rss_bytes(pid) / MIB, 1)

    page = f"/kestrune/e2e/load?burst={options.burst}&saves={options.saves}&mib={options.mib}"
    started = time.monotonic()
    with MemoryWatch(pid) as watch:
        posted = session.open_page(page, "load", timeout=900)
    figures["page_seconds"] = round(time.monotonic() - started, 1)
    figures["peak_rss_mib"] = round(watch.peak / MIB, 1)
    figures["settled_rss_mib"] = round(settled_rss(pid) / MIB, 1)
    r = posted["result"]

    burst = r["burst"]
    figures["burst_ms"] = burst["ms"]
    with report.check(f"{options.burst} small calls in a burst: each settles exactly once with its own reply"):
        equal(burst["settledOnce"], options.burst, "calls settled exactly once")
        equal(burst["rightReplies"], options.burst, f"right replies (first failures: {burst['failures']})")

    library = session.home.library()
    figures["saves_ms"] = r["saves"]["ms"]
    with report.check(f"{options.saves} saves of {options.mib} MiB at once: each file holds exactly its bytes"):
        paths = set()
        for index, outcome in enumerate(r["saves"]["results"]):
            name = f"load-{index:02d}.bin"
            true(outcome["ok"], f"{name} was saved: {outcome.get('error')}")
            equal(outcome["value"], str(library / name), f"{name}: reply")
            paths.add(outcome["value"])
            target = library / name
            equal(target.stat().st_size, outcome["bytes"], f"{name}: size")
            equal(sha256_of(target), outcome["sha256"], f"{name}: SHA-256")
        equal(len(paths), options.saves, "distinct files")
        equal(sorted(p.name for p in library.iterdir() if p.name.startswith("load-")),
              [f"load-{i:02d}.bin" for i in range(options.saves)], "files in the library")

    with report.check("the application's memory comes back near its baseline"):
        baseline = figures["baseline_rss_mib"] * MIB
        settled = figures["settled_rss_mib"] * MIB
        true(settled <= baseline + SETTLED_MARGIN,
             f"settled {settled / MIB:.0f} MiB against a baseline of {baseline / MIB:.0f} MiB "
             f"(peak {figures['peak_rss_mib']:.0f} MiB)")
    with report.check("the application is still running after the load"):
        true(session.app_process.poll() is None, "the application is running")


def main() -> int:
    options = parse_arguments()
    figures: dict = {"burst_calls": options.burst, "saves": options.saves, "save_mib": options.mib}

    def body(report: Report, artifacts: Path, scratch: Path) -> None:
        try:
            with surroundings(options, report, artifacts, scratch) as around:
                if not around.session.start_app():
                    raise StartFailed("the start page loaded without window.kestruneDesktop.invoke; nothing to "
                                      "check")
                run(around.session, options, figures)
        finally:
            (artifacts / "load.json").write_text(json.dumps(figures, indent=2))
            print("load: " + ", ".join(f"{key} {value}" for key, value in figures.items()), flush=True)

    return run_driver("load", options, ("Xvfb", "dbus-daemon"), body)


if __name__ == "__main__":
    sys.exit(main())
