#!/usr/bin/python3
"""Measures how long a GTK application's main loop goes without answering, from outside the application.

Calls org.gtk.Actions.List on the application's object path over the session bus every 5 ms until its
standard input closes, then prints the longest round trip in milliseconds and the number of calls. GApplication
answers that method on its main loop, so the longest round trip is the longest main-loop stall, without the web
engine's own latency that a probe from the page also measures.

Usage: main_loop_probe.py <bus name> <object path>   (needs the system Python with GObject introspection)
"""

import sys
import threading
import time

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio  # noqa: E402

PAUSE = 0.005
TIMEOUT_MS = 60000


def main() -> int:
    name, path = sys.argv[1], sys.argv[2]
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    stop = threading.Event()

    def wait_for_end_of_input() -> None:
        sys.stdin.read()
        stop.set()

    threading.Thread(target=wait_for_end_of_input, daemon=True).start()
    longest = 0.0
    calls = 0
    while not stop.is_set():
        started = time.monotonic()
        bus.call_sync(name, path, "org.gtk.Actions", "List", None, None, Gio.DBusCallFlags.NONE, TIMEOUT_MS, None)
        longest = max(longest, time.monotonic() - started)
        calls += 1
        stop.wait(PAUSE)
    print(f"{longest * 1000:.1f} {calls}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
