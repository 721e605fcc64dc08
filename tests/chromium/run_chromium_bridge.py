#!/usr/bin/env python3
"""The page script (src/bridge/transport/bridge.js) in headless Chromium against the application's portable
core: chromium_bridge_server runs the real start-up, command table, dispatcher, library and transport behind
an http origin of its own, and serves the check page (pages/check.html) from a trusted https origin.

The check page posts what it saw to the server, so no DevTools client is attached while anything runs (one
would copy every upload into itself and slow large ones tenfold). This driver judges the page's report, the
transport's request log and the files in the library folder.

    run_chromium_bridge.py --server build/dev/tests/chromium/chromium_bridge_server [--artifacts DIR]
    run_chromium_bridge.py --server ... --bench [--mib 256 --runs 3]   # prints one JSON line of figures

Exits 77 (skipped) only when Chromium is not installed or cannot start a headless page on this machine.
"""

from __future__ import annotations

import argparse
import json
import select
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parents[1]
BRIDGE_SCRIPT = ROOT / "src" / "bridge" / "transport" / "bridge.js"
MIB = 1024 * 1024
PART = 8 * MIB
SKIPPED = 77
DID_NOT_ANSWER = "The desktop application did not answer"
TOO_LARGE_BLOB = "The sample is too large for this window to hand over"


def skip(why: str) -> None:
    print(f"chromium_bridge: SKIPPED: {why}", file=sys.stderr)
    sys.exit(SKIPPED)


def chromium_arguments(chromium: str, profile: Path) -> list[str]:
    return [chromium, "--headless", "--no-sandbox", "--disable-gpu", "--ignore-certificate-errors",
            f"--user-data-dir={profile}", "--no-first-run", "--no-default-browser-check",
            "--disable-background-networking", "--disable-component-update", "--disable-extensions",
            "--disable-sync", "--mute-audio"]


def chromium_runs(chromium: str, scratch: Path) -> str | None:
    """None when Chromium can show a headless page here, else why not."""
    try:
        probe = subprocess.run(chromium_arguments(chromium, scratch / "probe-profile")
                               + ["--dump-dom", "data:text/html,<p>kestrune</p>"],
                               capture_output=True, text=True, timeout=60)
    except (OSError, subprocess.TimeoutExpired) as error:
        return f"{chromium} did not start a headless page: {error}"
    if "kestrune" not in probe.stdout:
        tail = "\n".join(probe.stderr.strip().splitlines()[-5:])
        return f"{chromium} did not show a headless page (status {probe.returncode}): {tail}"
    return None


def make_certificate(folder: Path) -> tuple[Path, Path]:
    cert, key = folder / "cert.pem", folder / "key.pem"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                    "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1",
                    "-keyout", str(key), "-out", str(cert)], check=True, capture_output=True)
    return cert, key


class Lines:
    """Whole lines of a process's standard output, with a time limit."""

    def __init__(self, process: subprocess.Popen):
        self.process = process
        self.buffer = b""

    def next(self, prefix: str, timeout: float) -> str | None:
        deadline = time.monotonic() + timeout
        while True:
            while b"\n" in self.buffer:
                line, self.buffer = self.buffer.split(b"\n", 1)
                text = line.decode()
                if text.startswith(prefix):
                    return text[len(prefix):]
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            ready, _, _ = select.select([self.process.stdout], [], [], min(left, 1.0))
            if ready:
                chunk = self.process.stdout.read1(65536)
                if not chunk:
                    return None
                self.buffer += chunk


def pattern(size: int, start: int = 0) -> bytes:
    """The page's bytes: (i + start) mod 251."""
    period = bytes((i + start) % 251 for i in range(251))
    return (period * (size // 251 + 1))[:size]


def same_as_pattern(path: Path, size: int, start: int = 0) -> bool:
    if not path.is_file() or path.stat().st_size != size:
        return False
    chunk = 251 * 4096 * 4
    with path.open("rb") as file:
        offset = 0
        while offset < size:
            data = file.read(chunk)
            if data != pattern(len(data), (start + offset) % 251):
                return False
            offset += len(data)
    return True


class Judge:
    def __init__(self) -> None:
        self.failures: list[str] = []
        self.passed = 0

    def check(self, ok: bool, what: str, seen: object = None) -> None:
        if ok:
            self.passed += 1
        else:
            self.failures.append(what + ("" if seen is None else f" (seen: {json.dumps(seen)[:400]})"))


def judge_check(r: dict, library: Path, judge: Judge) -> None:
    settings = r["getSettings"].get("value")
    judge.check(isinstance(settings, dict) and settings.get("duplicates") == "keep_both",
                "get_settings answers the settings view", r["getSettings"])
    judge.check((r["setMode"].get("value") or {}).get("duplicates") == "reuse_identical",
                "set_duplicate_mode answers the changed view", r["setMode"])
    judge.check(r["badMode"].get("error") == "Unknown option", "a mode in other letter case is refused", r["badMode"])
    judge.check(r["hasDragFile"].get("value") is False, "has_drag_file of an unknown id is false", r["hasDragFile"])
    judge.check(r["unknownCommand"].get("error") == "Unknown command", "a name in other letter case is no command",
                r["unknownCommand"])
    judge.check("url" in str(r["missingArgument"].get("error", "")), "a missing argument is named",
                r["missingArgument"])
    calls = r["repeatedCalls"]
    judge.check(calls["allAnswered"] and calls["posts"] == 20, "twenty get_settings calls are twenty POSTs", calls)
    judge.check(calls["preflights"] <= 1, "twenty calls of one command cost at most one preflight", calls)

    saved = library / "KESTRUNE"
    judge.check(r["oneByte"].get("value") == str(saved / "one byte.bin"), "a 1 B save answers its path", r["oneByte"])
    judge.check((saved / "one byte.bin").read_bytes() == b"K" if (saved / "one byte.bin").is_file() else False,
                "the 1 B file holds its byte")
    judge.check(r["five"].get("value") == str(saved / "five.bin") and r["five"]["posts"] == 1,
                "a 5 MiB save is one POST and answers its path", r["five"])
    judge.check(same_as_pattern(saved / "five.bin", 5 * MIB), "the 5 MiB file holds the page's bytes")
    large = r["large"]
    judge.check(large.get("value") == str(saved / "large.bin"), "a 256 MiB save answers its path",
                {k: v for k, v in large.items() if k != "progress"})
    judge.check(large["posts"] == 32, "a 256 MiB save is 32 parts", large["posts"])
    judge.check(large["preflights"] <= 1, "a 256 MiB save costs at most one preflight", large["preflights"])
    judge.check(same_as_pattern(saved / "large.bin", 256 * MIB), "the 256 MiB file holds the page's bytes")
    sent = [s for s, _ in large["progress"]]
    judge.check(all(t == 256 * MIB for _, t in large["progress"])
                and sent == [PART * (i + 1) for i in range(32)],
                "progress: once per part received, in order, the last at the total", large["progress"])
    judge.check(r["view"].get("value") == str(saved / "view.bin") and same_as_pattern(saved / "view.bin", 9 * MIB, 7),
                "a typed-array view with an offset saves the view's bytes only", r["view"])
    blob = saved / "blob.bin"
    expected_blob = pattern(3 * MIB) + b"kestrune" + pattern(6 * MIB, 5)
    judge.check(r["blob"].get("value") == str(blob) and blob.is_file() and blob.read_bytes() == expected_blob,
                "a Blob of three pieces saves their bytes", r["blob"])

    for key, message in (("noFileName", "Missing file name"), ("latin1FileName", "Missing file name"),
                         ("badSampleId", "Missing sample id"), ("badSampleIdNoName", "Missing sample id"),
                         ("goodSampleIdNoName", "Missing file name")):
        seen = r[key]
        judge.check(seen.get("error") == message, f"{key}: refused with \"{message}\"", seen)
        # Two parts travel at once: at most those reach the transport before the refusal is known.
        judge.check(seen["posts"] <= 2, f"{key}: refused at the first part, not after the body "
                                        f"({seen['parts']} parts)", seen)
    judge.check(r["emptyNoName"].get("error") == "File is empty or too large",
                "an empty body without a name: the size rule comes first", r["emptyNoName"])
    judge.check(r["emptyBlob"].get("error") == "File is empty or too large", "an empty Blob", r["emptyBlob"])
    judge.check(r["jsonToSave"].get("error") == "Expected file data", "JSON to save_sample", r["jsonToSave"])
    judge.check(r["preparedAfterRefusals"].get("value") is False, "a refused prepare_drag stages nothing",
                r["preparedAfterRefusals"])
    judge.check(not (saved / "Dragged Samples").exists() or not any((saved / "Dragged Samples").iterdir()),
                "no staged file after the refused prepare_drag calls")

    unlisted = r["unlistedHeader"]
    judge.check(unlisted.get("error") == DID_NOT_ANSWER and unlisted["posts"] == 0 and unlisted["preflights"] >= 1,
                "a header the transport does not list fails its preflight, and no POST is sent", unlisted)
    judge.check(not (saved / "unlisted.bin").exists(), "nothing saved for the unlisted header")

    frame = r["frame"]
    judge.check(not frame.get("timedOut") and frame.get("json", {}).get("error") == DID_NOT_ANSWER
                and frame.get("save", {}).get("error") == DID_NOT_ANSWER,
                "a frame of another origin gets no answer", frame)
    judge.check(frame["posts"] == 0 and frame["preflights"] >= 1,
                "no POST of the frame reaches the transport; its preflights are refused", frame)
    judge.check(not (saved / "frame.bin").exists(), "nothing saved for the frame")

    if "largeBlob" in r:
        big = r["largeBlob"]
        path = saved / "large-blob.bin"
        judge.check(big.get("value") == str(path) and same_as_pattern(path, big["size"]),
                    "a Blob of 400 MiB is saved whole", {k: v for k, v in big.items()})
        huge = r["hugeBlob"]
        path = saved / "huge-blob.bin"
        if "value" in huge:
            judge.check(huge["value"] == str(path) and path.stat().st_size == huge["size"],
                        "a Blob of 1 GiB that Chromium holds is saved whole", huge)
        else:
            judge.check(huge.get("error") == TOO_LARGE_BLOB and huge["posts"] == 0,
                        "a Blob of 1 GiB that Chromium cannot read is refused with our message before any part",
                        huge)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--server", type=Path, required=True)
    parser.add_argument("--artifacts", type=Path, default=None)
    parser.add_argument("--bench", action="store_true", help="time a large save against one plain fetch")
    parser.add_argument("--mib", type=int, default=256)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--no-large-blob", action="store_true", help="leave out the 400 MiB Blob")
    parser.add_argument("--debug", action="store_true", help="the application's debug log in the artifacts")
    options = parser.parse_args()

    chromium = shutil.which("chromium")
    if chromium is None:
        skip("Chromium is not installed (scripts/install-deps installs Debian's chromium)")
    scratch = Path(tempfile.mkdtemp(prefix="kestrune-chromium-"))
    artifacts = options.artifacts or scratch / "artifacts"
    artifacts.mkdir(parents=True, exist_ok=True)
    server = browser = None
    try:
        why_not = chromium_runs(chromium, scratch)
        if why_not is not None:
            skip(why_not)
        cert, key = make_certificate(scratch)
        documents, config = scratch / "Documents", scratch / "config"
        documents.mkdir()
        config.mkdir()
        server_log = (artifacts / "server.log").open("wb")
        server = subprocess.Popen([str(options.server), "--cert", str(cert), "--key", str(key),
                                   "--pages", str(HERE / "pages"), "--bridge-script", str(BRIDGE_SCRIPT),
                                   "--documents", str(documents), "--config", str(config)]
                                  + (["--debug"] if options.debug else []),
                                  stdout=subprocess.PIPE, stderr=server_log)
        lines = Lines(server)
        serving = lines.next("SERVING ", 30)
        if serving is None:
            print(f"chromium_bridge: the server did not start (log: {artifacts / 'server.log'})", file=sys.stderr)
            return 1
        page_port, transport_port = serving.split()
        query = "mode=bench&mib={}&runs={}&plain=http://127.0.0.1:{}/plain-fetch".format(
            options.mib, options.runs, transport_port) if options.bench else (
            "mode=check" + ("&largeBlob=0" if options.no_large_blob else ""))
        started = time.monotonic()
        browser = subprocess.Popen(chromium_arguments(chromium, scratch / "profile")
                                   + [f"https://localhost:{page_port}/kestrune?{query}"],
                                   stdout=subprocess.DEVNULL, stderr=(artifacts / "chromium.log").open("wb"))
        posted = lines.next("RESULT ", 240)
        took = time.monotonic() - started
        if posted is None:
            print(f"chromium_bridge: the page posted no result (logs in {artifacts})", file=sys.stderr)
            return 1
        report = json.loads(posted)
        (artifacts / "page-result.json").write_text(json.dumps(report, indent=1))
        if "failed" in report:
            print(f"chromium_bridge: the page failed: {report['failed']}", file=sys.stderr)
            return 1
        if options.bench:
            print(json.dumps(report["result"]))
            return 0
        judge = Judge()
        judge_check(report["result"], documents, judge)
        for failure in judge.failures:
            print(f"chromium_bridge: FAILED: {failure}", file=sys.stderr)
        print(f"chromium_bridge: {judge.passed} checks passed, {len(judge.failures)} failed, page {took:.1f} s "
              f"(Chromium {subprocess.run([chromium, '--version'], capture_output=True, text=True).stdout.strip()})")
        return 1 if judge.failures else 0
    finally:
        for process in (browser, server):
            if process is not None and process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
