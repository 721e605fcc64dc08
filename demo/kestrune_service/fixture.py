"""The control channel between test pages and the end-to-end driver.

Pages post what they saw to /e2e/results/<key>; the driver waits for a key. The driver queues the next
scenario for the runner page, which long-polls /e2e/next, and raises signals that a page can wait for
(/e2e/signal/<key>) when a step needs the driver to act in between (a mouse drag, a second start).
"""

from __future__ import annotations

import collections
import threading
import time


class Fixture:
    def __init__(self) -> None:
        self._lock = threading.Condition()
        self._results: dict[str, list[object]] = collections.defaultdict(list)
        self._signals: dict[str, object] = {}
        self._queue: collections.deque[str] = collections.deque()
        self._runner_polls = 0
        # Raised for every start of the application: a long poll of a runner that was stopped meanwhile is
        # still waiting here, and must not take the scenario queued for the new one.
        self._runner_generation = 0
        self._runner_bridge: bool | None = None

    # --- pages ---------------------------------------------------------------------------------------
    def record(self, key: str, value: object) -> None:
        with self._lock:
            self._results[key].append(value)
            self._lock.notify_all()

    def next_scenario(self, wait_seconds: float, bridge_present: bool) -> str | None:
        """Called by the runner page: hands out the next queued scenario, waiting a while for one."""
        deadline = time.monotonic() + wait_seconds
        with self._lock:
            generation = self._runner_generation
            self._runner_polls += 1
            self._runner_bridge = bridge_present
            self._lock.notify_all()
            while True:
                if generation != self._runner_generation:
                    return None  # the runner that asked belongs to an application stopped since
                if self._queue:
                    return self._queue.popleft()
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self._lock.wait(left)

    def wait_signal(self, key: str, wait_seconds: float) -> object | None:
        deadline = time.monotonic() + wait_seconds
        with self._lock:
            while key not in self._signals:
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self._lock.wait(left)
            return self._signals[key]

    # --- driver --------------------------------------------------------------------------------------
    def new_runner(self) -> None:
        """Called before the application starts (again): polls still waiting from before get nothing."""
        with self._lock:
            self._runner_generation += 1
            self._lock.notify_all()

    def queue(self, scenario: str) -> None:
        with self._lock:
            self._queue.append(scenario)
            self._lock.notify_all()

    def signal(self, key: str, value: object = True) -> None:
        with self._lock:
            self._signals[key] = value
            self._lock.notify_all()

    def wait_result(self, key: str, timeout: float) -> object | None:
        """The first value posted under `key`, or None when none arrived in time."""
        deadline = time.monotonic() + timeout
        with self._lock:
            while not self._results.get(key):
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self._lock.wait(left)
            return self._results[key][0]

    def all_results(self) -> dict[str, list[object]]:
        with self._lock:
            return {key: list(values) for key, values in self._results.items()}

    def results(self, key: str) -> list[object]:
        with self._lock:
            return list(self._results.get(key, []))

    def wait_runner(self, timeout: float, after_polls: int = 0) -> bool | None:
        """Waits until the runner page has polled more than `after_polls` times; gives whether it saw the
        bridge, or None on timeout."""
        deadline = time.monotonic() + timeout
        with self._lock:
            while self._runner_polls <= after_polls:
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self._lock.wait(left)
            return self._runner_bridge

    @property
    def runner_polls(self) -> int:
        with self._lock:
            return self._runner_polls
