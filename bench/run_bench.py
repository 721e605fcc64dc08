#!/usr/bin/env python3
"""Measures the bridge, saving and start-up of a built KESTRUNE desktop against floors measured in the same
run, prints one table (figure, value, floor, ratio, goal) and writes it to bench/results.md with the machine
and the command. bench/run builds what this needs and calls it.

Starts a virtual display, a private session bus and the demo service with the benchmark page, then runs the
page in the application and in the scheme floor (a bare WebKitGTK window with a no-op secure custom scheme
that gets the same parts from the same page script). Fails only when a figure could not be measured: a slow
machine gives slow figures, never a failure.
"""

from __future__ import annotations

import argparse
import contextlib
import json
import os
import platform
import re
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent
sys.path.insert(0, str(ROOT / "demo"))
sys.path.insert(0, str(ROOT / "tests" / "e2e"))

from e2e_support.home import TestHome  # noqa: E402
from e2e_support.processes import Processes, start_display, start_session_bus, start_window_manager  # noqa: E402
from e2e_support.session import MAIN_WINDOW, application_id, base_environment, free_port  # noqa: E402
from e2e_support.x11 import X11  # noqa: E402
from kestrune_service import listeners  # noqa: E402
from kestrune_service.fixture import Fixture  # noqa: E402
from kestrune_service.samples import build_catalogue  # noqa: E402
from kestrune_service.site import Service  # noqa: E402
from x_pointer import XPointer  # noqa: E402

MIB = 1048576
BRIDGE_SCRIPT = ROOT / "src" / "bridge" / "transport" / "bridge.js"
# The application's debug log lines when the drag work starts on the main thread and at the native drag's
# start (real-time clock, seconds).
DRAG_WORK = re.compile(rb"the drag work runs on the main thread at (\d+\.\d+) s")
DRAG_BEGUN = re.compile(rb"drag-begin: the native drag has started at (\d+\.\d+) s")
# The system's Python, which has GObject introspection for the main-loop probe.
SYSTEM_PYTHON = "/usr/bin/python3"


@dataclass
class Row:
    figure: str
    value: str
    floor: str = "—"
    ratio: str = "—"
    goal: str = "—"


class NotMeasured(Exception):
    pass


def parse_arguments() -> argparse.Namespace:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", type=Path, required=True, help="the benchmark build folder")
    parser.add_argument("--port", type=int, required=True, help="the service port the build was made for")
    parser.add_argument("--quick", action="store_true", help="small sizes and few runs (under two minutes)")
    parser.add_argument("--results", type=Path, default=HERE / "results.md")
    parser.add_argument("--command", default="bench/run", help="the command to name in the results")
    return parser.parse_args()


def memory_kib(pid: int, field: str) -> int:
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith(field + ":"):
            return int(line.split()[1])
    raise NotMeasured(f"{field} of process {pid}")


def reset_peak(pid: int) -> bool:
    try:
        Path(f"/proc/{pid}/clear_refs").write_text("5")
        return True
    except OSError:
        return False


def wait_result(fixture: Fixture, key: str, timeout: float, process: subprocess.Popen) -> object:
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        posted = fixture.wait_result(key, 1.0)
        if posted is not None:
            return posted
        if process.poll() is not None:
            raise NotMeasured(f"the program ended (status {process.returncode}) before it posted {key}")
    raise NotMeasured(f"nothing posted as {key} within {timeout:.0f} s")


class MainLoopProbe:
    """Runs bench/main_loop_probe.py against the application's bus name while one save runs."""

    def __init__(self, env: dict[str, str], bus_name: str):
        self.env = env
        self.bus_name = bus_name
        self.path = "/" + bus_name.replace(".", "/").replace("-", "_")

    def start(self) -> subprocess.Popen:
        return subprocess.Popen([SYSTEM_PYTHON, str(HERE / "main_loop_probe.py"), self.bus_name, self.path],
                                env=self.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)

    @staticmethod
    def finish(probe: subprocess.Popen) -> tuple[float, int]:
        out, err = probe.communicate(input="", timeout=120)
        if probe.returncode != 0:
            raise NotMeasured(f"the main-loop probe failed: {err.strip()}")
        longest, calls = out.split()
        return float(longest), int(calls)


@dataclass
class PartForms:
    """Saves through copies of the page script with other part sizes and parts in flight."""
    forms: list[str]  # "<MiB per part>x<parts in flight>"
    sizes: list[int]  # MiB
    runs: int

    def query(self) -> str:
        return f"&forms={','.join(self.forms)}&formSizes={','.join(map(str, self.sizes))}&formRuns={self.runs}"


def clear_library(library: Path | None) -> None:
    if library is not None:
        for file in library.glob("bench-*.bin"):
            file.unlink()


def run_page(fixture: Fixture, process: subprocess.Popen, tag: str, query: str, sizes: list[int], runs: int,
             library: Path | None, timeout: float, probe: MainLoopProbe | None = None,
             forms: PartForms | None = None) -> tuple[dict, dict[int, float], dict[int, tuple[float, int]]]:
    """Runs the benchmark page in the program whose runner is waiting; gives its result and, for the
    application, the peak memory above resting during each size's saves (the largest of the runs, in bytes)
    and, with a probe, the longest main-loop stall during them (milliseconds) with the probe's call count."""
    fixture.queue(f"/kestrune/e2e/bench-bridge?{query}&tag={tag}" + (forms.query() if forms else ""))
    peaks: dict[int, float] = {}
    stalls: dict[int, tuple[float, int]] = {}
    for mib in sizes:
        for run in range(runs):
            wait_result(fixture, f"bench.{tag}.before.{mib}.{run}", timeout, process)
            resting = memory_kib(process.pid, "VmRSS")
            measured = reset_peak(process.pid)
            running = probe.start() if probe is not None else None
            fixture.signal(f"bench.{tag}.go.{mib}.{run}")
            wait_result(fixture, f"bench.{tag}.after.{mib}.{run}", timeout, process)
            if running is not None:
                longest, calls = MainLoopProbe.finish(running)
                before = stalls.get(mib, (0.0, 0))
                stalls[mib] = (max(before[0], longest), before[1] + calls)
            if measured:
                above = (memory_kib(process.pid, "VmHWM") - resting) * 1024
                peaks[mib] = max(peaks.get(mib, 0.0), above)
            clear_library(library)
    if forms is not None:
        for mib in forms.sizes:
            for run in range(forms.runs):
                for form in forms.forms:
                    wait_result(fixture, f"bench.{tag}.form.{mib}.{form}.{run}", timeout, process)
                    clear_library(library)
                    fixture.signal(f"bench.{tag}.formgo.{mib}.{form}.{run}")
    result = wait_result(fixture, f"bench.{tag}.result", timeout, process)
    if not isinstance(result, dict):
        raise NotMeasured(f"the benchmark page failed: {result!r}")
    return result, peaks, stalls


def part_forms_script(forms: list[str]) -> str:
    """The page script once per form, each differing only in its part size and parts in flight, and each
    installing its invoke under window.kestruneBenchForms[form] instead of window.kestruneDesktop."""
    source = BRIDGE_SCRIPT.read_text()
    script = "window.kestruneBenchForms = {};\n"
    for form in forms:
        mib, lanes = form.split("x")
        text = source
        for pattern, new in (
            (r"const partSize = [^;]+;", f"const partSize = {int(mib)} * 1024 * 1024;"),
            (r"const partsInFlight = \d+;", f"const partsInFlight = {int(lanes)};"),
            (re.escape("Object.prototype.hasOwnProperty.call(window, 'kestruneDesktop')"), "false"),
            (re.escape("Object.defineProperty(window, 'kestruneDesktop',"),
             f"Object.defineProperty(window.kestruneBenchForms, '{form}',"),
        ):
            text, found = re.subn(pattern, lambda _: new, text)
            if found != 1:
                raise NotMeasured("the page script no longer has the part size, the parts in flight or the "
                                  "definition of window.kestruneDesktop where bench/run looks for them")
        script += text + "\n"
    return script


def application_form() -> str:
    """The page script's own form: "<MiB per part>x<parts in flight>"."""
    source = BRIDGE_SCRIPT.read_text()
    size = re.search(r"const partSize = (\d+) \* 1024 \* 1024;", source)
    lanes = re.search(r"const partsInFlight = (\d+);", source)
    if size is None or lanes is None:
        raise NotMeasured("the page script no longer says its part size and parts in flight plainly")
    return f"{size[1]}x{lanes[1]}"


class LineReader:
    """Whole lines from a program's standard output, with a time limit."""

    def __init__(self, stream) -> None:
        self.fd = stream.fileno()
        self.buffer = b""

    def line(self, timeout: float) -> str | None:
        deadline = time.monotonic() + timeout
        while b"\n" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.fd], [], [], left)[0]:
                return None
            chunk = os.read(self.fd, 4096)
            if not chunk:
                return None
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.decode()


def floor_drag_starts(processes: Processes, env: dict[str, str], program: Path, offered: Path, runs: int,
                      x11: X11, pointer: XPointer) -> dict[str, list[float]]:
    """In the bare GTK window, seconds, one warm-up drag left out: press → drag-begin ("press"), press → its
    handler of the press ("press to work"), and from that handler to drag-begin ("GTK")."""
    process = processes.spawn("drag_floor", [str(program), str(offered)], env, stdout=subprocess.PIPE)
    try:
        window = x11.wait_window("^drag floor$", 30)
        if window is None:
            raise NotMeasured("the drag floor's window did not show")
        x11.activate(window)
        g = x11.geometry(window)
        pointer.move(g.x + g.width // 2, g.y + g.height // 2)
        time.sleep(0.3)
        reader = LineReader(process.stdout)
        stretches: dict[str, list[float]] = {"press": [], "press to work": [], "GTK": []}
        for run in range(runs + 1):
            pressed = pointer.press()
            line = reader.line(10)
            pointer.release()
            if line is None:
                raise NotMeasured("the drag floor reported no drag start within 10 s of a press")
            fields = line.split()  # press <seconds> begin <seconds>
            if run > 0:
                stretches["press"].append(float(fields[3]) - pressed)
                stretches["press to work"].append(float(fields[1]) - pressed)
                stretches["GTK"].append(float(fields[3]) - float(fields[1]))
            time.sleep(0.4)
        return stretches
    finally:
        processes.stop(process)


def logged_drag_start(log: Path, offset: int, timeout: float) -> tuple[float | None, float | None, int]:
    """The moments of the next drag work on the main thread and of the next drag start that the application's
    debug log names after `offset`, and the offset after them."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        with log.open("rb") as file:
            file.seek(offset)
            text = file.read()
        begun = DRAG_BEGUN.search(text)
        if begun:
            work = DRAG_WORK.search(text, 0, begun.start())
            return float(work[1]) if work else None, float(begun[1]), offset + begun.end()
        time.sleep(0.002)
    return None, None, offset


def app_drag_starts(processes: Processes, fixture: Fixture, env: dict[str, str], app: Path, runs: int,
                    x11: X11, pointer: XPointer, artifacts: Path) -> dict[str, list[float]]:
    """In the application (with its debug log on), seconds, one warm-up drag left out: press → drag-begin
    ("press"), the page's start_sample_drag call → drag-begin ("call"), and the call's two stretches: to the
    drag work on the main thread ("to work"; the engine, the transport, the task worker and the one visit of the
    main thread that checks the page and starts the drag), and from there to drag-begin ("GTK"); and the press →
    the drag work ("press to work"), which, unlike "call" and "to work", does not read the page's clock."""
    log = artifacts / "kestrune-drag.log"
    process, _ = start_and_time(processes, fixture, "kestrune-drag", [str(app)], dict(env, KESTRUNE_LOG="debug"))
    try:
        fixture.queue(f"/kestrune/e2e/bench-drag?runs={runs + 1}&tag=drag")
        window = x11.wait_window(MAIN_WINDOW, 30)
        if window is None:
            raise NotMeasured("the application's window did not show")
        x11.activate(window)
        offset = log.stat().st_size
        stretches: dict[str, list[float]] = {"press": [], "call": [], "to work": [], "press to work": [], "GTK": []}
        for run in range(runs + 1):
            spot = wait_result(fixture, f"bench.drag.ready.{run}", 60, process)
            g = x11.geometry(window)
            top = g.height - int(spot["innerHeight"])  # anything above the web view inside the client area
            pointer.move(g.x + int(spot["x"]), g.y + top + int(spot["y"]))
            time.sleep(0.3)
            pressed = pointer.press()
            work, begun, offset = logged_drag_start(log, offset, 10)
            pointer.release()
            seen = wait_result(fixture, f"bench.drag.done.{run}", 30, process)
            if work is None or begun is None or not isinstance(seen, dict) or seen.get("calledAt") is None:
                raise NotMeasured(f"no drag start in the application's log within 10 s of a press (page: {seen})")
            if run > 0:
                called = float(seen["calledAt"]) / 1000
                stretches["press"].append(begun - pressed)
                stretches["call"].append(begun - called)
                stretches["to work"].append(work - called)
                stretches["press to work"].append(work - pressed)
                stretches["GTK"].append(begun - work)
            time.sleep(0.3)
        wait_result(fixture, "bench.drag.result", 30, process)
        return stretches
    finally:
        processes.stop(process)


def start_and_time(processes: Processes, fixture: Fixture, name: str, argv: list[str], env: dict[str, str],
                   timeout: float = 120) -> tuple[subprocess.Popen, float]:
    """Starts a program whose window opens the runner page; gives it and the seconds until the page's first
    request for a check."""
    fixture.new_runner()
    polls = fixture.runner_polls
    started = time.monotonic()
    process = processes.spawn(name, argv, env)
    deadline = started + timeout
    while time.monotonic() < deadline:
        if fixture.wait_runner(0.05, after_polls=polls) is not None:
            return process, time.monotonic() - started
        if process.poll() is not None:
            raise NotMeasured(f"{name} ended with status {process.returncode} before its page loaded")
    raise NotMeasured(f"{name}: the start page did not load within {timeout:.0f} s")


def ratio(value: float, floor: float) -> str:
    return f"{value / floor:.2f}" if floor > 0 else "—"


def seconds(value: float) -> str:
    return f"{value:.2f} s" if value >= 1 else f"{value * 1000:.0f} ms"


def milliseconds(value: float) -> str:
    return f"{value * 1000:.1f} ms"


def write_floor_seconds(program: Path, folder: Path, mib: int, runs: int, sync: bool = False,
                        keep: bool = False) -> float:
    """The write floor's median; with keep, each run's file stays (write-floor-kept-*.bin, for the caller to
    remove), as the files of saves in a row do, so no write reuses the page cache of a file written before."""
    argv = ([str(program)] + (["--sync"] if sync else []) + (["--keep"] if keep else [])
            + [str(folder), str(mib), str(runs)])
    return float(subprocess.run(argv, check=True, capture_output=True, text=True).stdout)


def native_side(program: Path, folder: Path, mib: int, runs: int, ways: str = "") -> dict[str, tuple[float, int]]:
    measured = {}
    argv = [str(program), str(folder), str(mib), str(runs)] + ([ways] if ways else [])
    lines = subprocess.run(argv, check=True, capture_output=True, text=True).stdout.splitlines()
    for line in lines:
        way, took, faults = line.split()
        measured[way] = (float(took), int(faults))
    return measured


@contextlib.contextmanager
def exfat_folder(scratch: Path):
    """An exFAT image mounted through exfat-fuse, as a desktop mounts a USB stick where the kernel has no exFAT
    driver; yields (folder, None), or (None, the reason) where this machine cannot mount one."""
    if os.geteuid() != 0 or not all(shutil.which(tool) for tool in ("mkfs.exfat", "mount.exfat-fuse", "losetup")):
        yield None, "needs root, exfatprogs and exfat-fuse"
        return
    image, folder = scratch / "exfat.img", scratch / "exfat"
    folder.mkdir()
    with open(image, "wb") as disk:
        disk.truncate(1 << 30)
    subprocess.run(["mkfs.exfat", str(image)], check=True, capture_output=True)
    loop = subprocess.run(["losetup", "-f", "--show", str(image)], capture_output=True, text=True).stdout.strip()
    mounted = bool(loop) and subprocess.run(["mount.exfat-fuse", loop, str(folder)], capture_output=True).returncode == 0
    try:
        yield (folder, None) if mounted else (None, "exfat-fuse could not mount the image")
    finally:
        if mounted:
            subprocess.run(["umount", str(folder)], capture_output=True)
        if loop:
            subprocess.run(["losetup", "-d", loop], capture_output=True)
        image.unlink(missing_ok=True)


def chromium_figures(build: Path, artifacts: Path, mib: int, runs: int) -> dict:
    """The page script in headless Chromium (tests/chromium/run_chromium_bridge.py --bench): `runs` saves of
    `mib` MiB through the application's transport against as many plain fetches of the same bytes to the same
    origin, with no DevTools client attached."""
    server = build / "bench" / "chromium" / "chromium_bridge_server"
    if not server.exists():
        raise NotMeasured(f"{server} is missing (bench/run builds it)")
    done = subprocess.run([sys.executable, str(ROOT / "tests" / "chromium" / "run_chromium_bridge.py"),
                           "--server", str(server), "--bench", "--mib", str(mib), "--runs", str(runs),
                           "--artifacts", str(artifacts / "chromium")], capture_output=True, text=True, timeout=600)
    if done.returncode != 0 or not done.stdout.strip():
        raise NotMeasured(f"the Chromium figures (status {done.returncode}): {done.stderr.strip()[-300:]}")
    return json.loads(done.stdout.strip().splitlines()[-1])


def machine() -> str:
    cpu = "unknown CPU"
    try:
        for line in Path("/proc/cpuinfo").read_text().splitlines():
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    except OSError:
        pass
    load = ", ".join(f"{value:.1f}" for value in os.getloadavg())
    return f"{platform.node()}: {os.cpu_count()} × {cpu}, {platform.system()} {platform.release()}; load {load}"


def write_results(path: Path, command: str, rows: list[Row], notes: list[str], load_before: str) -> str:
    lines = ["| figure | value | floor | ratio | goal |", "|---|---|---|---|---|"]
    lines += [f"| {r.figure} | {r.value} | {r.floor} | {r.ratio} | {r.goal} |" for r in rows]
    table = "\n".join(lines)
    text = (f"# Benchmark results\n\nCommand: `{command}`  \nWhen: {time.strftime('%Y-%m-%d %H:%M %Z')}  \n"
            f"Machine: {machine()} (load at the start {load_before})\n\n{table}\n")
    if notes:
        text += "\n" + "\n".join(f"- {note}" for note in notes) + "\n"
    path.write_text(text)
    return table


def main() -> int:
    options = parse_arguments()
    build = options.build.resolve()
    app = build / "src" / "backends" / "gtk" / "kestrune"
    floor = build / "bench" / "scheme_floor"
    write_floor = build / "bench" / "write_floor"
    body_buffer = build / "bench" / "body_buffer"
    drag_floor = build / "bench" / "drag_floor"
    cert = build / "demo-tls" / "cert.pem"
    key = build / "demo-tls" / "key.pem"
    for needed in (app, floor, write_floor, body_buffer, drag_floor, cert, key):
        if not needed.exists():
            print(f"bench: {needed} is missing (bench/run builds it)", file=sys.stderr)
            return 2

    sizes = [16, 64] if options.quick else [256, 1024]
    runs = 2 if options.quick else 3
    trips = 50 if options.quick else 200
    # A typical sample: one part, saved many times in a row.
    small_mib = 5
    small_runs = 20 if options.quick else 50
    drag_runs = 5 if options.quick else 15
    query = f"sizes={','.join(map(str, sizes))}&runs={runs}&trips={trips}"
    small_query = f"&small={small_mib}&smallRuns={small_runs}"
    load_before = ", ".join(f"{value:.1f}" for value in os.getloadavg())

    scratch = Path(tempfile.mkdtemp(prefix="kestrune-bench-"))
    pages = scratch / "pages"
    pages.mkdir()
    for name in ("harness.js", "runner.html"):
        shutil.copy(ROOT / "tests" / "e2e" / "pages" / name, pages / name)
    for page in HERE.joinpath("pages").glob("*.js"):
        shutil.copy(page, pages / page.name)
    offered = scratch / "offered.wav"
    offered.write_bytes(b"RIFF" + bytes(6000))
    artifacts = build / "bench-artifacts"
    shutil.rmtree(artifacts, ignore_errors=True)
    artifacts.mkdir(parents=True)
    processes = Processes(artifacts)
    service_listeners = None
    rows: list[Row] = []
    notes: list[str] = []
    missing: list[str] = []
    try:
        home = TestHome(scratch / "home")
        home.create()
        fixture = Fixture()
        service = Service(catalogue=build_catalogue(), fixture=fixture, fixture_pages=pages, quiet=True)
        service_listeners = listeners.start(service, port=options.port, cert=cert, key=key,
                                            extra_https_port=free_port(), http_port=free_port())
        env = home.environment(base_environment())
        env["DISPLAY"] = start_display(processes, env)
        start_window_manager(processes, env)
        env["DBUS_SESSION_BUS_ADDRESS"] = start_session_bus(processes, env, home.runtime)
        origin = f"https://localhost:{options.port}"
        timeout = 600 if not options.quick else 120
        x11 = X11(env)
        pointer = XPointer(env["DISPLAY"])
        # Part sizes (MiB) and parts in flight: the application's own form, 16 MiB one at a time (the engine's
        # own transfer the goal is set against), and the others worth trying on two cores.
        own_form = application_form()
        if options.quick:
            form_list = list(dict.fromkeys([own_form, "16x1", "16x2"]))
            forms = PartForms(form_list, [256], 2)
        else:
            form_list = list(dict.fromkeys([own_form, "16x1"] + [f"{mib}x{lanes}" for mib in (8, 16, 32)
                                                                  for lanes in (1, 2, 3)]))
            forms = PartForms(form_list, [256, 1024], 3)
        (pages / "bench-part-forms.js").write_text(part_forms_script(forms.forms))

        # The floors first: a bare window, the same page, the no-op scheme; once with the page script sending
        # one part at a time (the single-stream floor), once with the same script as the application.
        single_process, _ = start_and_time(
            processes, fixture, "scheme_floor", [str(floor), "--one-part-at-a-time", f"{origin}/kestrune/",
                                                 str(cert), "localhost"], env)
        single_result, _, _ = run_page(fixture, single_process, "floor-single", query, sizes, runs, None, timeout)
        processes.stop(single_process)
        floor_process, floor_start = start_and_time(
            processes, fixture, "scheme_floor", [str(floor), f"{origin}/kestrune/", str(cert), "localhost"], env)
        floor_result, _, _ = run_page(fixture, floor_process, "floor", query + small_query, sizes, runs, None,
                                      timeout, forms=forms)
        processes.stop(floor_process)

        app_process, app_start = start_and_time(processes, fixture, "kestrune", [str(app)], env)
        library = home.library()
        probe = MainLoopProbe(env, application_id("localhost"))
        app_result, peaks, stalls = run_page(fixture, app_process, "app", query + small_query, sizes, runs,
                                             library, timeout, probe, forms)

        # A second start hands its command line to the running one and ends.
        hand_overs = []
        for _ in range(3 if options.quick else 5):
            started = time.monotonic()
            second = processes.spawn("kestrune-second", [str(app)], env)
            second.wait(timeout=60)
            hand_overs.append(time.monotonic() - started)
        processes.stop(app_process)
        clear_library(library)  # the small saves' files and the last form's

        # The drag start: the bare GTK window and the application (its debug log on) taking turns.
        floor_drags = floor_drag_starts(processes, env, drag_floor, offered, drag_runs, x11, pointer)
        app_drags = app_drag_starts(processes, fixture, env, app, drag_runs, x11, pointer, artifacts)
        floor_drag = {name: statistics.median(values) for name, values in floor_drags.items()}
        app_drag = {name: statistics.median(values) for name, values in app_drags.items()}
        floor_text = f"{milliseconds(floor_drag['press'])} (bare GTK window, press → `drag-begin`)"
        rows.append(Row(f"drag start, press → `drag-begin` (median of {drag_runs})",
                        milliseconds(app_drag["press"]), floor_text, ratio(app_drag["press"], floor_drag["press"]),
                        "≤ 1.2 × floor, < 50 ms"))
        rows.append(Row(f"drag start, the page's `start_sample_drag` call → `drag-begin` (median of {drag_runs})",
                        milliseconds(app_drag["call"]), floor_text, ratio(app_drag["call"], floor_drag["press"]),
                        "≤ 1.2 × floor, < 50 ms"))
        rows.append(Row("drag start: the page's call → the drag work on the main thread (engine, transport, task "
                        "worker and one main-thread visit)", milliseconds(app_drag["to work"])))
        rows.append(Row("drag start: the press → the drag work on the main thread (the engine's input path, the "
                        "page's handler and its call, transport, task worker, one main-thread visit)",
                        milliseconds(app_drag["press to work"]),
                        f"{milliseconds(floor_drag['press to work'])} (bare GTK window, press → its press handler)"))
        rows.append(Row("drag start: the drag work on the main thread → `drag-begin` (GTK's own start)",
                        milliseconds(app_drag["GTK"]),
                        f"{milliseconds(floor_drag['GTK'])} (bare GTK window, its press handler → `drag-begin`)",
                        ratio(app_drag["GTK"], floor_drag["GTK"])))
        for name, values in app_drags.items():
            notes.append(f"drag start (ms), application, {name}: " + ", ".join(f"{v * 1000:.1f}" for v in values) + ".")
        for name, values in floor_drags.items():
            notes.append(f"drag start (ms), bare GTK window, {name}: " + ", ".join(f"{v * 1000:.1f}" for v in values)
                         + ".")

        # Small saves: against the no-op scheme plus a plain write, and against the same plus the sync a save
        # makes (fdatasync of the file, fsync of the folder); the native side alone with and without the sync.
        # The saves' files stay until the driver clears the folder after the last, so every save writes into
        # page cache that no file has just given back; the floors that keep their files do the same, and are
        # removed only after both, so neither writes into what the other freed.
        small_write_sync_kept = write_floor_seconds(write_floor, scratch, small_mib, small_runs, sync=True,
                                                    keep=True)
        small_write_kept = write_floor_seconds(write_floor, scratch, small_mib, small_runs, keep=True)
        for kept in scratch.glob("write-floor-kept-*.bin"):
            kept.unlink()
        small_write = write_floor_seconds(write_floor, scratch, small_mib, small_runs)
        small_write_sync = write_floor_seconds(write_floor, scratch, small_mib, small_runs, sync=True)
        small_app, small_floor = app_result["small"]["seconds"], floor_result["small"]["seconds"]
        rows.append(Row(f"`save_sample` {small_mib} MiB, invoke → reply (median of {small_runs})",
                        milliseconds(small_app),
                        f"scheme {milliseconds(small_floor)} + write {milliseconds(small_write)}",
                        ratio(small_app, small_floor + small_write), "≤ 1.15"))
        rows.append(Row(f"`save_sample` {small_mib} MiB against the floor that syncs", milliseconds(small_app),
                        f"scheme {milliseconds(small_floor)} + write and sync {milliseconds(small_write_sync)}",
                        ratio(small_app, small_floor + small_write_sync), "≤ 1.15"))
        rows.append(Row(f"`save_sample` {small_mib} MiB against the floor that syncs, its files kept as the saves' are",
                        milliseconds(small_app),
                        f"scheme {milliseconds(small_floor)} + write and sync {milliseconds(small_write_sync_kept)} "
                        f"(write alone {milliseconds(small_write_kept)})",
                        ratio(small_app, small_floor + small_write_sync_kept), "≤ 1.15"))
        small_native = native_side(body_buffer, scratch, small_mib, small_runs)
        rows.append(Row(f"native side of a {small_mib} MiB save (memory buffer, written): durable",
                        milliseconds(small_native["body-durable"][0]),
                        f"{milliseconds(small_native['body'][0])} without the sync",
                        ratio(small_native["body-durable"][0], small_native["body"][0])))
        notes.append(f"{small_mib} MiB saves (s), application: "
                     + ", ".join(f"{value:.4f}" for value in app_result["small"]["all"]) + "; scheme floor: "
                     + ", ".join(f"{value:.4f}" for value in floor_result["small"]["all"]) + ".")

        for mib in sizes:
            write = write_floor_seconds(write_floor, scratch, mib, runs)
            saved = app_result["saves"][str(mib)]
            single_save = single_result["saves"][str(mib)]["seconds"]
            floor_save = floor_result["saves"][str(mib)]["seconds"]
            size = f"{mib // 1024} GiB" if mib >= 1024 else f"{mib} MiB"
            rows.append(Row(f"`save_sample` {size}, invoke → reply", seconds(saved["seconds"]),
                            f"one part at a time {seconds(single_save)} + write {seconds(write)}",
                            ratio(saved["seconds"], single_save + write), "≤ 1.15, < 1.0 with parallel parts"))
            rows.append(Row(f"`save_sample` {size} against the same two parts at a time", seconds(saved["seconds"]),
                            f"scheme {seconds(floor_save)} + write {seconds(write)}",
                            ratio(saved["seconds"], floor_save + write), "≤ 1.15"))
        # The part forms: each of the application's saves against the engine's own transfer of 16 MiB parts one
        # at a time, against the engine with the same form, and against the engine's 16 MiB × 1 plus a write
        # made durable as a save is (the floor that syncs).
        for mib in forms.sizes:
            size = f"{mib // 1024} GiB" if mib >= 1024 else f"{mib} MiB"
            app_forms, floor_forms = app_result["forms"][str(mib)], floor_result["forms"][str(mib)]
            single = floor_forms["16x1"]
            synced = write_floor_seconds(write_floor, scratch, mib, forms.runs, sync=True)
            for form in forms.forms:
                part, lanes = form.split("x")
                mark = " (the page script's own)" if form == own_form else ""
                rows.append(Row(f"`save_sample` {size}, {part} MiB parts, {lanes} in flight{mark}",
                                seconds(app_forms[form]),
                                f"16 MiB × 1: {seconds(single)}; same form: {seconds(floor_forms[form])}; "
                                f"16 MiB × 1 + write and sync: {seconds(single + synced)}",
                                f"{ratio(app_forms[form], single)}; {ratio(app_forms[form], floor_forms[form])}; "
                                f"{ratio(app_forms[form], single + synced)}",
                                "≤ 1.0 (against 16 MiB × 1)"))
        for mib in sizes:
            size = f"{mib // 1024} GiB" if mib >= 1024 else f"{mib} MiB"
            measured = native_side(body_buffer, scratch, mib, runs)
            body, small, plain = measured["body"], measured["small"], measured["floor"]
            if "file" in measured:
                file = measured["file"]
                rows.append(Row(f"native side of a {size} save: unnamed file filled by parts, then named"
                                + (" (used from 64 MiB)" if mib < 64 else ""),
                                f"{seconds(file[0])} ({file[1]} faults)", f"{seconds(plain[0])} (reused buffer)",
                                ratio(file[0], plain[0]), "≤ 1.15"))
            else:
                notes.append(f"{size} native side into an unnamed file: not measured, the scratch folder's disk "
                             "cannot hold one (saves there keep the body in memory).")
            rows.append(Row(f"native side of a {size} save: memory buffer filled by parts, then written",
                            f"{seconds(body[0])} ({body[1]} faults)", f"{seconds(plain[0])} (reused buffer)",
                            ratio(body[0], plain[0]), "≤ 1.15"))
            # Saves are durable: on the disk before they are named. Each against the same way without the sync
            # (the goal), and against one plain write followed by fdatasync (the floor that syncs).
            synced = measured["floor-sync"]
            for way, label in (("file", "unnamed file"), ("body", "memory buffer")):
                durable = f"{way}-durable"
                if durable not in measured:
                    continue
                rows.append(Row(f"native side of a {size} durable save ({label}): against the same without sync",
                                seconds(measured[durable][0]), seconds(measured[way][0]),
                                ratio(measured[durable][0], measured[way][0]), "≤ 1.1"))
                rows.append(Row(f"native side of a {size} durable save ({label}): against write + fdatasync",
                                seconds(measured[durable][0]), f"{seconds(synced[0])} (write, then sync)",
                                ratio(measured[durable][0], synced[0])))
            notes.append(f"{size} native side with a 4 KiB-page buffer (as before huge-page advice): "
                         f"{seconds(small[0])}, {small[1]} faults.")
        # reuse_identical compares a received body with the file under its name piece by piece, never mapped or
        # read whole: the memory it takes must not grow with the sample.
        for mib in sizes:
            size = f"{mib // 1024} GiB" if mib >= 1024 else f"{mib} MiB"
            took, peak_kib = native_side(body_buffer, scratch, mib, 1, "reuse-compare")["reuse-compare"]
            if peak_kib < 0:
                missing.append(f"memory of the reuse comparison ({size}): /proc/self/clear_refs not writable")
            else:
                rows.append(Row(f"resident memory above resting while a {size} body is compared with an identical "
                                "file (reuse_identical)", f"{peak_kib / 1024:.1f} MiB ({seconds(took)})",
                                goal="≤ 64 MiB"))
        # Saves into a folder on a FUSE file system with neither unnamed files nor hard links (an exFAT USB
        # stick): a 5 MiB sample from memory, a 100 MiB one received into a hidden file there and then named,
        # each against the same file written and synced in that folder.
        with exfat_folder(scratch) as (fuse, why_not):
            if fuse is None:
                missing.append(f"saves into a FUSE folder: {why_not}")
            else:
                for mib, way, label in ((small_mib, "body-durable", "from memory"),
                                        (100, "file-durable", "received into a hidden file, then named")):
                    # Each call through FUSE is a round trip to its driver, so a few runs more steady the median.
                    measured = native_side(body_buffer, fuse, mib, max(runs, 5), f"{way},floor-sync")
                    rows.append(Row(f"native side of a {mib} MiB save into an exFAT folder through FUSE ({label})",
                                    seconds(measured[way][0]),
                                    f"{seconds(measured['floor-sync'][0])} (the same file written and synced there)",
                                    ratio(measured[way][0], measured["floor-sync"][0]), "≤ 1.15"))
        for mib in sizes:
            size = f"{mib // 1024} GiB" if mib >= 1024 else f"{mib} MiB"
            if mib in peaks:
                rows.append(Row(f"UI process peak above resting, {size} save", f"{peaks[mib] / (mib * MIB):.2f} × body",
                                goal="≤ 1.05 × body"))
            else:
                missing.append(f"peak memory ({size}): /proc/<pid>/clear_refs not writable")
        for mib in sizes:
            size = f"{mib // 1024} GiB" if mib >= 1024 else f"{mib} MiB"
            saved = app_result["saves"][str(mib)]
            floor_probe = floor_result["saves"][str(mib)]["longestProbeMs"]
            rows.append(Row(f"longest `get_settings` round trip during a {size} save (page probe)",
                            f"{saved['longestProbeMs']:.0f} ms ({saved['probes']} probes)",
                            f"{floor_probe:.0f} ms", ratio(saved["longestProbeMs"], floor_probe), "≤ 1.15"))
        for mib in sizes:
            size = f"{mib // 1024} GiB" if mib >= 1024 else f"{mib} MiB"
            longest, calls = stalls[mib]
            rows.append(Row(f"longest main-loop stall during a {size} save (bus probe)",
                            f"{longest:.0f} ms ({calls} probes)", goal="< 50 ms"))
        rows.append(Row("`get_settings` round trip", f"{app_result['roundTripMs']:.3f} ms",
                        f"{floor_result['roundTripMs']:.3f} ms (no-op)",
                        ratio(app_result["roundTripMs"], floor_result["roundTripMs"]), "≤ 1.15"))
        # The page script in Chromium, the engine the Windows web view is built on: the preflights a large save
        # costs (one part is 8 MiB) and its time against one plain fetch of the same bytes.
        chromium_mib, chromium_runs = 256, 1 if options.quick else 3
        try:
            chromium = chromium_figures(build, artifacts, chromium_mib, chromium_runs)
            rows.append(Row(f"Chromium: preflights per {chromium_mib} MiB save ({chromium['parts']} parts)",
                            " / ".join(map(str, chromium["preflights"])) + " (each save in turn)",
                            goal="≤ 1 (one per URL and header set, then cached)"))
            rows.append(Row(f"Chromium: `save_sample` {chromium_mib} MiB, invoke → reply (median of {chromium_runs})",
                            seconds(chromium["saveMs"] / 1000),
                            f"one plain fetch of the same bytes {seconds(chromium['plainMs'] / 1000)}",
                            ratio(chromium["saveMs"], chromium["plainMs"])))
            notes.append("Chromium saves (ms): " + ", ".join(f"{v:.0f}" for v in chromium["saves"])
                         + "; plain fetches (ms): " + ", ".join(f"{v:.0f}" for v in chromium["plain"])
                         + ". The application's transport behind a local http origin (tests/chromium); the save "
                         "includes the durable write of the file, the plain fetch's body is dropped.")
        except NotMeasured as problem:
            missing.append(str(problem))
        # Start-up once more, the floor and the application taking turns, so a change of load between them
        # moves both; the first starts above came before anything else ran and count too.
        # The sandboxed floor is the bare window with the engine's web-process sandbox on, as the application
        # has it.
        floor_starts, sandboxed_starts, app_starts = [floor_start], [], [app_start]
        for _ in range(2 if options.quick else 4):
            for starts, argv in ((floor_starts, [str(floor)]), (sandboxed_starts, [str(floor), "--sandbox"]),
                                 (app_starts, None)):
                if argv is None:
                    process, took = start_and_time(processes, fixture, "kestrune", [str(app)], env)
                else:
                    process, took = start_and_time(processes, fixture, "scheme_floor",
                                                   argv + [f"{origin}/kestrune/", str(cert), "localhost"], env)
                processes.stop(process)
                starts.append(took)
        app_start, floor_start = statistics.median(app_starts), statistics.median(floor_starts)
        sandboxed_start = statistics.median(sandboxed_starts)
        rows.append(Row(f"cold start to the start page's first request (median of {len(app_starts)})",
                        seconds(app_start), seconds(floor_start), ratio(app_start, floor_start), "≤ 1.0"))
        rows.append(Row(f"cold start against the bare window with the web-process sandbox on (median of "
                        f"{len(sandboxed_starts)})", seconds(app_start), seconds(sandboxed_start),
                        ratio(app_start, sandboxed_start), "≤ 1.0"))
        rows.append(Row("second start hand-over", seconds(statistics.median(hand_overs)), goal="≤ 220 ms (before)"))
        stripped = scratch / "kestrune-stripped"
        if subprocess.run(["strip", "-o", str(stripped), str(app)], capture_output=True).returncode == 0:
            rows.append(Row("stripped executable", f"{stripped.stat().st_size // 1000} KB", goal="≤ 861 KB (before)"))
        else:
            missing.append("stripped executable: strip failed")
        notes.append(f"sizes {sizes} MiB, {runs} timed saves each (median), {trips} round trips in ten batches (the median of the batches' means); the "
                     "page probe calls `get_settings` every 5 ms during one more save of each size.")
        notes.append(f"part forms: {', '.join(forms.forms)} (MiB per part × parts in flight), {forms.runs} saves "
                     "of each size per form (median), every run taking the forms in turn; ratios in that row: "
                     "against the engine's 16 MiB × 1, against the engine with the same form, against 16 MiB × 1 "
                     "plus a write with fdatasync and the folder's fsync.")
        notes.append("The floor's probe is answered at once by the no-op scheme, so it shows the engine's own "
                     "latency under the same upload.")
        notes.append("The bus probe calls org.gtk.Actions.List, which the application answers on its main loop, "
                     "every 5 ms during each timed save, from outside the web engine: its longest round trip is "
                     "the main loop's own longest stall.")
    except NotMeasured as problem:
        missing.append(str(problem))
    finally:
        processes.stop_all()
        if service_listeners is not None:
            service_listeners.close()
        shutil.rmtree(scratch, ignore_errors=True)

    for problem in missing:
        notes.append(f"NOT MEASURED: {problem}")
    table = write_results(options.results, options.command, rows, notes, load_before)
    print(table)
    for note in notes:
        print(f"- {note}")
    print(f"bench: results in {options.results}; logs in {artifacts}")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
