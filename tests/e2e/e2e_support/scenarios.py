"""The checks, in the order they run. Each opens its page in the application's window, then looks at what
the page saw, at the files of the throwaway user and at the fake opener's log."""

from __future__ import annotations

import json
import os
import re
import signal
import subprocess
import time
import urllib.parse
from pathlib import Path

from .home import difference, sha256_of
from .report import CheckFailed, NotExercised, equal, error, true, value
from .session import MAIN_WINDOW, Session

DENIAL = {
    "save_sample": "Saving is only available on Kestrune pages",
    "prepare_drag": "Dragging is only available on Kestrune pages",
}
COMMANDS = (
    "get_settings", "set_duplicate_mode", "choose_download_folder", "reset_download_folder",
    "open_library_folder", "save_sample", "prepare_drag", "has_drag_file", "start_sample_drag",
    "take_auth_code", "open_external",
)
VIEW_KEYS = {"available", "defaultFolder", "duplicates", "folder", "isDefault", "version", "writable"}
PICKER_TITLE = "Choose your KESTRUNE download folder"


def _sample(session: Session, slug: str):
    return next(s for s in session.service.catalogue if s.slug == slug)


def _opened_since(session: Session, before: list[str], expected_count: int = 0, settle: float = 1.0) -> list[str]:
    """New lines of the opener's log; the fake handler runs as its own process, so give it a moment."""
    deadline = time.monotonic() + 6
    while time.monotonic() < deadline and len(session.home.opened()) - len(before) < expected_count:
        time.sleep(0.1)
    time.sleep(settle)
    return session.home.opened()[len(before):]


def _nothing_touched(before_files: dict, before_opened: list[str], session: Session) -> None:
    changes = difference(before_files, session.home.snapshot())
    opened = _opened_since(session, before_opened)
    problems = []
    if changes:
        problems.append(f"files changed: {changes}")
    if opened:
        problems.append(f"the opener was asked to open: {opened}")
    if problems:
        raise CheckFailed("; ".join(problems))


def _expect_denials(replies: dict, what: str, exact: bool) -> None:
    """Every command refused; with `exact`, each with its page check's denial message."""
    problems = []
    for command in COMMANDS:
        outcome = replies.get(command)
        if not isinstance(outcome, dict):
            problems.append(f"{command}: no outcome")
        elif outcome.get("ok"):
            problems.append(f"{command}: replied {outcome.get('value')!r}")
        elif outcome.get("timeout"):
            problems.append(f"{command}: no reply")
        elif exact and outcome.get("error") != DENIAL.get(command, "Not allowed"):
            problems.append(f"{command}: {outcome.get('error')!r}")
    if problems:
        raise CheckFailed(f"{what}: " + "; ".join(problems))


def _file_bytes_equal(path: Path, data: bytes, what: str) -> None:
    true(path.is_file(), f"{what}: {path} does not exist")
    actual = path.read_bytes()
    true(actual == data, f"{what}: {path} holds {len(actual)} bytes that differ from the {len(data)} bytes sent")


# --- the window ----------------------------------------------------------------------------------------
def window(session: Session) -> None:
    report = session.report
    with report.check("window: one visible window titled KESTRUNE"):
        session.main_window()
        found = session.x11.visible_windows(MAIN_WINDOW)
        equal(len(found), 1, "visible windows titled KESTRUNE")
        equal(session.x11.title(found[0]), "KESTRUNE", "_NET_WM_NAME")
    window_id = session.main_window()
    with report.check("window: inner size 1280 x 860"):
        geometry = session.x11.geometry(window_id)
        equal((geometry.width, geometry.height), (1280, 860), "inner size")
    with report.check("window: minimum inner size 900 x 600 (WM_NORMAL_HINTS)"):
        equal(session.x11.minimum_size(window_id), (900, 600), "program specified minimum size")
    with report.check("window: cannot be made smaller than 900 x 600"):
        session.x11.resize(window_id, 640, 400)
        time.sleep(0.8)
        geometry = session.x11.geometry(window_id)
        true(geometry.width >= 900 and geometry.height >= 600,
             f"resized to {geometry.width} x {geometry.height}")
    session.x11.resize(window_id, 1280, 860)
    time.sleep(0.5)


# --- callers that must be refused ----------------------------------------------------------------------
def untrusted_paths(session: Session) -> None:
    report = session.report
    files, opened = session.home.snapshot(), session.home.opened()
    posted = None
    with report.check("untrusted pages of the service host: the page runs"):
        posted = session.open_page("/kestrune/e2e/untrusted-paths", "untrusted-paths")
    result = posted["result"] if posted else {}
    for address in ("/elsewhere", "/kestrune-beta/", "/Kestrune", "/"):
        with report.check(f"untrusted page {address}: every command refused with its denial message"):
            seen = result.get(address)
            true(isinstance(seen, dict), f"no outcome for {address}")
            true(urllib.parse.urlsplit(seen["address"]).path == address,
                 f"the page's address was {seen['address']!r}")
            _expect_denials(seen["replies"], address, exact=True)
    with report.check("untrusted page, a body of several parts sent two at a time: refused with the denial"):
        error(result.get("partsAtOnce"), "save_sample of 40 MiB from /elsewhere", DENIAL["save_sample"])
    with report.check("untrusted pages: nothing written, nothing opened"):
        _nothing_touched(files, opened, session)
    with report.check("untrusted pages: the trusted address works again afterwards"):
        true(result.get("backAt", "").endswith("/kestrune/e2e/untrusted-paths"), f"back at {result.get('backAt')!r}")
        equal(value(result.get("bridgeBack"), "take_auth_code"), None, "take_auth_code")


def hostile_frames(session: Session, with_other_host: bool) -> None:
    report = session.report
    files, opened = session.home.snapshot(), session.home.opened()
    query = f"alt={session.ports.other_https}&http={session.ports.plain_http}" + ("&www=1" if with_other_host else "")
    posted = None
    with report.check("hostile frames: the page runs"):
        posted = session.open_page(f"/kestrune/e2e/hostile-frames?{query}", "hostile-frames", timeout=60)
    result = posted["result"] if posted else {"frames": {}, "images": {}}
    labels = {
        "otherPort": "another https port",
        "opaque": "an opaque origin (sandboxed frame)",
        "plainHttp": "plain http",
    }
    if with_other_host:
        labels["otherHost"] = "another host (www.)"
    for label, words in labels.items():
        with report.check(f"cross-origin frame, {words}: refused"):
            seen = result["frames"].get(label, {"loaded": False})
            if seen.get("loaded") is False:
                if label == "plainHttp":
                    # WebKit blocks an http frame on an https page as mixed content.
                    print("note: the plain http frame did not load on the https page", flush=True)
                    continue
                raise NotExercised("the frame did not load in the window")
            equal(seen.get("ownBridge"), "undefined", "window.kestruneDesktop inside the frame")
            true(str(seen.get("parentBridge", "")).startswith("blocked"),
                 f"the top page's bridge was reachable from the frame: {seen.get('parentBridge')!r} "
                 f"{seen.get('parentCall')!r}")
            for command, attempt in seen.get("direct", {}).items():
                true(attempt.get("status") != 200, f"{command} over the transport answered 200: {attempt}")
    with report.check("requests without an Origin (image GET): refused"):
        for label, outcome in result["images"].items():
            true(outcome != "loaded", f"{label}: the image request was answered")
    with report.check("hostile frames and images: nothing written, nothing opened"):
        _nothing_touched(files, opened, session)
    with report.check("hostile frames: the top page's own bridge still works"):
        equal(value(result.get("bridgeAfter"), "take_auth_code"), None, "take_auth_code")


def other_port(session: Session) -> None:
    report = session.report
    files, opened = session.home.snapshot(), session.home.opened()
    with report.check("another port: the KESTRUNE path on another https port gets no command through"):
        posted = session.open_page(f"/kestrune/e2e/other-port?alt={session.ports.other_https}", "other-port-page")
        result = posted["result"]
        if result.get("navigationRefused"):
            raise NotExercised("the window did not open the page on the other port")
        true(f":{session.ports.other_https}/" in posted["page"], f"the page was {posted['page']!r}")
        if result.get("bridge") == "function":
            _expect_denials(result["replies"], "another port", exact=False)
    with report.check("another port: nothing written, nothing opened"):
        _nothing_touched(files, opened, session)


def sign_in_pages(session: Session) -> None:
    report = session.report
    files, opened = session.home.snapshot(), session.home.opened()
    posted = None
    with report.check("navigation: a /~oauth page of the service host stays in the window"):
        posted = session.open_page("/kestrune/e2e/sign-in-pages", "sign-in-page")
        true(not posted["result"].get("navigationRefused"), "the window did not go to /~oauth")
        true(urllib.parse.urlsplit(posted["page"]).path.startswith("/~oauth/"), f"the page was {posted['page']!r}")
    with report.check("sign-in page (/~oauth): every command refused with its denial message"):
        true(posted is not None and not posted["result"].get("navigationRefused"), "the sign-in page did not run")
        equal(posted["result"].get("bridge"), "function", "window.kestruneDesktop.invoke on the sign-in page")
        _expect_denials(posted["result"]["replies"], "/~oauth", exact=True)
    with report.check("sign-in page rewritten to /kestrune by history.replaceState: every command refused"):
        true(posted is not None and "rewritten" in posted["result"], "the sign-in page did not rewrite its address")
        rewritten = posted["result"]["rewritten"]
        equal(urllib.parse.urlsplit(rewritten["address"]).path, "/kestrune", "the rewritten address")
        _expect_denials(rewritten["replies"], "/~oauth shown as /kestrune", exact=True)
    with report.check("sign-in page (/~oauth): nothing written, nothing opened"):
        _nothing_touched(files, opened, session)


# --- the navigation rule -------------------------------------------------------------------------------
def navigation(session: Session) -> None:
    report = session.report
    opened = session.home.opened()
    port = session.ports.service
    posted = None
    with report.check("navigation: the page runs"):
        posted = session.open_page("/kestrune/e2e/navigation", "navigation", timeout=60)
    if posted is None:
        return
    result = posted["result"]
    expected = [
        f"https://localhost:{port}/elsewhere?from=link",
        "https://example.org/outside?q=1",
        f"http://localhost:{port}/kestrune",
    ]
    new = _opened_since(session, opened, expected_count=len(expected))
    cases = [
        ("another path of the service host goes to the browser", expected[0]),
        ("another site goes to the browser", expected[1]),
        ("plain http to the service host goes to the browser", expected[2]),
    ]
    for words, link in cases:
        with report.check(f"navigation: {words}"):
            true(link in new, f"{link!r} not in the opener's log {new!r}")
    with report.check("navigation: about:, data:, target=_blank, window.open and a mail link clicked by script "
                      "without the user open nothing"):
        extra = [line for line in new if line not in expected]
        true(not extra, f"the opener was also asked to open {extra!r}")
    with report.check("navigation: the page stays where it is throughout"):
        for label, attempt in result["attempts"].items():
            equal(attempt["stayedAt"], result["start"], f"address after {label}")
        equal(value(result.get("bridgeAfter"), "take_auth_code"), None, "take_auth_code afterwards")


def outside_frames(session: Session) -> None:
    """Frames are not top-level navigations: they load what they may and never reach the system opener."""
    report = session.report
    files, opened = session.home.snapshot(), session.home.opened()
    alt = session.ports.other_https
    posted = None
    with report.check("outside frames: the page runs"):
        posted = session.open_page(f"/kestrune/e2e/outside-frames?alt={alt}", "outside-frames", timeout=60)
    result = posted["result"] if posted else {}
    with report.check("a frame of another origin at an address the window would hand out: it loads in the frame"):
        loaded = result.get("loaded")
        true(isinstance(loaded, dict), "the frame never reported that it loaded")
        where = urllib.parse.urlsplit(loaded["address"])
        equal((where.port, where.path), (alt, "/elsewhere/e2e/outside-frame"), "the frame's port and path")
    with report.check("a frame leaving for another outside page: it loads there"):
        true(result.get("followed") is not None, "the mail link inside the frame was not followed")
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline and not session.service.requests_for("/elsewhere?from=frame"):
            time.sleep(0.1)
        true(session.service.requests_for("/elsewhere?from=frame"), "the frame's new page was never requested")
    with report.check("frames: a mail link followed in a frame, a mail frame injected, an unreachable outside "
                      "frame, a frame leaving for an outside page: nothing opened, nothing written"):
        _nothing_touched(files, opened, session)
    with report.check("outside frames: the top page stays where it is and its bridge works"):
        equal(result.get("stayedAt"), result.get("start"), "the top page's address")
        equal(value(result.get("bridgeAfter"), "take_auth_code"), None, "take_auth_code afterwards")


def outside_links(session: Session) -> None:
    """Outside links reach the system opener and nothing else: the window never requests them itself, and a
    call in flight across them completes whole."""
    report = session.report
    library = session.home.library()
    opened = session.home.opened()
    alt = session.ports.other_https
    target = "/elsewhere/outside-target"
    posted = None
    with report.check("outside links: the page runs"):
        posted = session.open_page(f"/kestrune/e2e/outside-links?alt={alt}", "outside-links", timeout=240)
    if posted is None:
        return
    r = posted["result"]
    other = f"https://localhost:{alt}{target}"
    expected = [
        f"{other}?from=click",
        f"{other}?from=click-top",
        f"{other}?q=kick+drum",
        f"{other}?from=script",
        f"{other}?from=script-during-save",
        f"{other}?from=open-external",
        f"{other}?from=click-during-save",
    ]
    new = _opened_since(session, opened, expected_count=len(expected))
    with report.check("outside links: clicked links, a submitted form, an address set by script and open_external "
                      "reach the opener, before and during a save; a link into a named frame, the refused "
                      "frames and mail links clicked by script without the user open nothing"):
        equal(sorted(new), sorted(expected), "the opener's log")
        equal(value(r["openExternal"], "open_external"), None, "open_external")
    with report.check("outside links: the outside site never hears from the window (clicked links, a form, "
                      "an address set by script, open_external, refused frames)"):
        equal(session.service.requests_for(target), [], "requests the outside site received")
    with report.check("outside links: a link of the top document that names a frame loads in that frame"):
        true(session.service.requests_for("/elsewhere/framed-by-name"), "the frame's page was never requested")
    with report.check("outside links: a 64 MiB save in flight across them completes with every byte"):
        path = library / "in-flight-64MiB.bin"
        equal(value(r["save"], "save_sample"), str(path), "path")
        equal(path.stat().st_size, r["save"]["sent"]["bytes"], "file size")
        equal(sha256_of(path), r["save"]["sent"]["sha256"], "SHA-256 of the file")
        path.unlink()  # the checks after this one read the library folder as the earlier ones left it
    with report.check("outside links: the page stays where it is and its bridge works"):
        equal(r.get("stayedAt"), r.get("start"), "address after the links")
        equal(r.get("stayedAtAfterSave"), r.get("start"), "address after the save")
        equal(value(r.get("bridgeAfter"), "take_auth_code"), None, "take_auth_code afterwards")


# --- every command from a trusted page -----------------------------------------------------------------
def commands(session: Session, version: str) -> None:
    report = session.report
    library = session.home.library()
    settings_file = session.home.settings_file(session.application_id)
    opened = session.home.opened()
    kick = _sample(session, "kick-deep").data
    posted = None
    with report.check("commands: the trusted page runs"):
        posted = session.open_page("/kestrune/e2e/commands", "commands", timeout=90)
    if posted is None:
        return
    r = posted["result"]

    def check(name: str):
        return report.check(f"commands: {name}")

    with check("get_settings on a fresh system: default folder, created, keep_both"):
        view = value(r["getSettings"], "get_settings")
        equal(set(view), VIEW_KEYS, "settings_view members")
        equal(view["folder"], str(library), "folder")
        equal(view["defaultFolder"], str(library), "defaultFolder")
        equal((view["isDefault"], view["available"], view["writable"]), (True, True, True),
              "isDefault, available, writable")
        equal(view["duplicates"], "keep_both", "duplicates")
        equal(view["version"], version, "version")
        true(library.is_dir(), f"{library} was not created")
    with check("set_duplicate_mode reuse_identical, then keep_both"):
        equal(value(r["setReuse"], "set_duplicate_mode")["duplicates"], "reuse_identical", "after reuse_identical")
        equal(value(r["setKeep"], "set_duplicate_mode")["duplicates"], "keep_both", "after keep_both")
    with check("set_duplicate_mode with an unknown option"):
        error(r["setBadMode"], "set_duplicate_mode KEEP_BOTH", "Unknown option")
    with check("save_sample with reuse_identical writes identical bytes once"):
        first = value(r["reuseFirst"], "save_sample")
        equal(first, str(library / "reuse.wav"), "path")
        equal(value(r["reuseSecond"], "save_sample again"), first, "second path")
        true(not (library / "reuse (1).wav").exists(), "a second copy was written")
        _file_bytes_equal(library / "reuse.wav", kick, "reuse.wav")
    with check("save_sample with keep_both numbers the second copy"):
        equal(value(r["saveFirst"], "save_sample"), str(library / "kick-deep.wav"), "first path")
        equal(value(r["saveSecond"], "save_sample"), str(library / "kick-deep (1).wav"), "second path")
        _file_bytes_equal(library / "kick-deep.wav", kick, "kick-deep.wav")
        _file_bytes_equal(library / "kick-deep (1).wav", kick, "kick-deep (1).wav")
    with check("save_sample of a typed-array view writes exactly the viewed bytes, name form-decoded"):
        equal(value(r["saveView"], "save_sample"), str(library / "My Kick+1.wav"), "path")
        _file_bytes_equal(library / "My Kick+1.wav", kick[44:1044], "My Kick+1.wav")
    with check("save_sample of a Blob"):
        equal(value(r["saveBlob"], "save_sample"), str(library / "blob kick.wav"), "path")
        _file_bytes_equal(library / "blob kick.wav", kick, "blob kick.wav")
    with check("save_sample keeps a name with ../ inside the library folder"):
        equal(value(r["saveTraversal"], "save_sample"), str(library / "escape.wav"), "path")
        for outside in (session.home.documents / "escape.wav", session.home.home / "escape.wav"):
            true(not outside.exists(), f"{outside} was written")
    with check("save_sample input errors"):
        error(r["saveJson"], "save_sample with JSON", "Expected file data")
        error(r["saveEmpty"], "save_sample with 0 bytes", "File is empty or too large")
        error(r["saveNoName"], "save_sample without x-file-name", "Missing file name")
        for name in ("kick.wav", "empty.wav"):
            true(not (library / name).exists(), f"{name} was written by a refused call")
    staged = library / "Dragged Samples" / "kick-deep.wav"
    with check("prepare_drag stages the file; the same bytes again reuse it"):
        equal(value(r["prepare"], "prepare_drag"), str(staged), "path")
        _file_bytes_equal(staged, kick, "staged file")
        equal(value(r["prepareAgain"], "prepare_drag again"), str(staged), "path of the second preparation")
        true(not (staged.parent / "kick-deep (1).wav").exists(), "a second staged copy was written")
    with check("prepare_drag with a sample id in braces"):
        error(r["prepareBadId"], "prepare_drag", "Missing sample id")
    with check("has_drag_file in either letter case, and for an unknown id"):
        equal(value(r["hasLower"], "has_drag_file lower case"), True, "lower case id")
        equal(value(r["hasUpper"], "has_drag_file upper case"), True, "upper case id")
        equal(value(r["hasUnknown"], "has_drag_file unknown"), False, "unknown id")
    with check("start_sample_drag of an id never prepared"):
        error(r["dragUnknown"], "start_sample_drag", "This sample isn't ready to drag yet")
    with check("take_auth_code with no sign-in waiting"):
        equal(value(r["takeCode"], "take_auth_code"), None, "reply")
    with check("open_external: web and mail links reach the opener, normalised"):
        equal(value(r["openWeb"], "open_external https"), None, "reply to the web link")
        equal(value(r["openMail"], "open_external mailto"), None, "reply to the mail link")
    with check("open_external: unsupported and invalid links"):
        error(r["openFtp"], "open_external ftp", "Unsupported link")
        error(r["openRelative"], "open_external relative", "Invalid link")
    with check("open_library_folder opens the folder and replies its path"):
        equal(value(r["openLibrary"], "open_library_folder"), str(library), "reply")
    with check("the transport called directly from the trusted page works (the refused frames' calls are real)"):
        get = r["direct"]["get_settings"]
        equal(get.get("status"), 200, f"status of get_settings ({get})")
        equal(json.loads(get["body"])["folder"], str(library), "folder in the direct reply")
        equal(r["direct"]["open_external"].get("status"), 200, f"status of open_external ({r['direct']['open_external']})")
    with check("answers of the transport are never cached (Cache-Control: no-store)"):
        for command, attempt in r["direct"].items():
            equal(attempt.get("cacheControl"), "no-store", f"Cache-Control of {command}")
    with check("the opener was asked for exactly the link, the mail link, the folder and the direct link"):
        new = _opened_since(session, opened, expected_count=4)
        folder_forms = (str(library), library.as_uri())
        true(len(new) == 4 and new[0] == "https://example.com/" and new[1] == "mailto:support@example.com"
             and new[2] in folder_forms and new[3] == "https://example.com/direct", f"the opener's log: {new!r}")
    with check("reset_download_folder: default folder, settings file keeps the other member"):
        view = value(r["reset"], "reset_download_folder")
        equal((view["isDefault"], view["folder"]), (True, str(library)), "isDefault, folder")
        equal(json.loads(settings_file.read_text()), {"duplicates": "keep_both"}, "settings.json")
        equal(value(r["settingsAfter"], "get_settings")["duplicates"], "keep_both", "duplicates afterwards")
    with check("the bridge refuses an unknown name and missing or mistyped arguments"):
        error(r["unknownCommand"], "Get_settings")
        error(r["missingArgument"], "has_drag_file without sampleId")
        message = error(r["numberArgument"], "set_duplicate_mode with a number")
        true(message != "Unknown option", "a number reached the command as a mode")


def save_large(session: Session) -> None:
    report = session.report
    library = session.home.library()
    posted = None
    with report.check("large saves: the page runs"):
        posted = session.open_page("/kestrune/e2e/save-large", "save-large", timeout=300)
    if posted is None:
        return
    r = posted["result"]
    loop = _sample(session, "loop-night-drive")
    cases = [
        ("loop", f"save_sample of the {len(loop.data) / 1048576:.1f} MiB demo loop", "loop-night-drive.wav"),
        ("big", "save_sample of 64 MiB (sent in parts)", "pattern-64MiB.bin"),
        ("odd", "save_sample of 20 MiB + 3 bytes from a typed-array view", "pattern-odd.bin"),
    ]
    for key, words, name in cases:
        with report.check(words + " writes exactly the bytes sent"):
            outcome = r[key]
            equal(value(outcome, "save_sample"), str(library / name), "path")
            target = library / name
            sent = outcome["sent"]
            equal(target.stat().st_size, sent["bytes"], "file size")
            equal(sha256_of(target), sent["sha256"], "SHA-256 of the file")
            if key == "loop":
                equal(sent["sha256"], loop.sha256, "SHA-256 of what the page downloaded")
            print(f"note: {name}: {sent['bytes']} bytes saved in {outcome.get('ms')} ms", flush=True)
    with report.check("save_sample of 64 MiB reports its progress part by part, in order, ending at the total"):
        total = r["big"]["sent"]["bytes"]
        progress = r["big"].get("progress") or []
        true(len(progress) >= 2, f"progress calls: {progress}")
        true(all(call[1] == total for call in progress), f"every call carries the total: {progress}")
        sent = [call[0] for call in progress]
        true(all(a < b for a, b in zip(sent, sent[1:])), f"sent bytes grow with every call: {sent}")
        true(0 < sent[0] <= 16 * 1048576, f"the first call comes after the first part: {sent[0]}")
        equal(sent[-1], total, "the last call's sent bytes")


# --- the folder picker ---------------------------------------------------------------------------------
def upload_budget(session: Session) -> None:
    report = session.report
    library = session.home.library()
    over_budget = "Too many large files are being received at once; try again when the others have finished"
    posted = None
    with report.check("raw bodies: the page runs"):
        posted = session.open_page("/kestrune/e2e/upload-budget", "upload-budget", timeout=120)
    if posted is None:
        return
    r = posted["result"]

    def refused_with(outcome: dict, message: str, what: str) -> None:
        equal(outcome.get("status"), 400, f"{what}: status")
        equal(json.loads(outcome.get("body") or "null"), message, f"{what}: message")

    with report.check("an untrusted page's first part of a 1 GiB call is refused by the page check"):
        refused_with(r["untrusted"], DENIAL["save_sample"], "first part from /elsewhere")
    with report.check("three 1 GiB calls in flight: two fit the 2 GiB budget, the third is refused at once"):
        equal(r["first"].get("status"), 202, "first call's first part")
        equal(r["second"].get("status"), 202, "second call's first part")
        refused_with(r["third"], over_budget, "third call's first part")
    with report.check("after the open calls end, a small save works and nothing of the refused calls is saved"):
        true(r["endFirst"].get("status") != 202 and r["endSecond"].get("status") != 202,
             f"the open calls did not end: {r['endFirst']!r}, {r['endSecond']!r}")
        equal(value(r["afterwards"], "save_sample"), str(library / "after-budget.bin"), "path")
        leftovers = [p.name for p in library.glob("*.bin") if p.name != "after-budget.bin" and "pattern" not in p.name]
        equal(leftovers, [], "files of the refused calls")


def reload_during_save(session: Session) -> None:
    """A reload in the middle of a 1 GiB save frees that call's share of the budget at once: two 1 GiB saves
    from the reloaded page are both taken and complete, and the walked-away save leaves nothing."""
    report = session.report
    library = session.home.library()
    posted = None
    with report.check("reload during a 1 GiB save: the reloaded page runs"):
        posted = session.open_page("/kestrune/e2e/reload-save", "reload-save", timeout=600)
    if posted is None:
        return
    r = posted["result"]
    with report.check("reload during a 1 GiB save: then two 1 GiB saves at once both succeed, every byte"):
        true(r["walkedAwayAfter"] >= 64 * 1048576, f"the page reloaded after {r['walkedAwayAfter']} bytes")
        for key, name in (("first", "after-reload-1.bin"), ("second", "after-reload-2.bin")):
            equal(value(r[key], f"save_sample {name}"), str(library / name), f"{name}: path")
            equal((library / name).stat().st_size, r["sent"]["bytes"], f"{name}: size")
            equal(sha256_of(library / name), r["sent"]["sha256"], f"{name}: SHA-256")
        print(f"note: two 1 GiB saves after the reload took {r['ms']} ms", flush=True)
    with report.check("reload during a 1 GiB save: the walked-away save left no file"):
        equal(sorted(p.name for p in library.iterdir() if p.name.startswith("walked-away")), [],
              "files of the walked-away save")
    for name in ("after-reload-1.bin", "after-reload-2.bin"):
        (library / name).unlink(missing_ok=True)  # 2 GiB the later checks need not keep


def folder_picker(session: Session) -> None:
    report = session.report
    chosen = session.home.documents / "Chosen Folder"
    chosen.mkdir(exist_ok=True)
    settings_file = session.home.settings_file(session.application_id)
    session.fixture.queue("/kestrune/e2e/folder-picker")
    x11 = session.x11
    with report.check("folder picker: a folder picked in the real dialog becomes the library folder"):
        session.wait_post("folder-picker.choose", 30)
        dialog = _wait_dialog(session, "folder-picker.cancel")
        x11.activate(dialog)
        x11.key("ctrl+l")
        time.sleep(0.4)
        x11.type(str(chosen))
        time.sleep(0.3)
        x11.key("Return")
        if not _window_gone(session, dialog, 3.0):
            x11.key("Return")  # the first Return only went into the folder
    posted = None
    with report.check("folder picker: dismissing the dialog replies null and changes nothing"):
        session.wait_post("folder-picker.cancel", 60)
        before = settings_file.read_bytes() if settings_file.exists() else None
        dialog = _wait_dialog(session, "folder-picker")
        x11.activate(dialog)
        x11.key("Escape")
        posted = session.wait_post("folder-picker", 60)
        after = settings_file.read_bytes() if settings_file.exists() else None
        equal(after, before, "settings.json after a dismissed picker")
    if posted is None:
        return
    r = posted["result"]
    with report.check("folder picker: the reply and the settings file name the chosen folder"):
        view = value(r["chosen"], "choose_download_folder")
        true(view is not None, "the picker was dismissed instead of picking")
        equal((view["folder"], view["isDefault"], view["available"], view["writable"]),
              (str(chosen), False, True, True), "folder, isDefault, available, writable")
        equal(json.loads(settings_file.read_text()).get("download_dir"), str(chosen), "download_dir")
    with report.check("folder picker: saving goes to the chosen folder"):
        equal(value(r["saveThere"], "save_sample"), str(chosen / "in-chosen.wav"), "path")
        _file_bytes_equal(chosen / "in-chosen.wav", _sample(session, "kick-deep").data, "in-chosen.wav")
    with report.check("folder picker: dismissed picker replies null"):
        equal(value(r["cancelled"], "choose_download_folder"), None, "reply")
        equal(value(r["settingsAfterCancel"], "get_settings")["folder"], str(chosen), "folder afterwards")


def _window_gone(session: Session, window: int, timeout: float) -> bool:
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if window not in session.x11.visible_windows(f"^{PICKER_TITLE}$"):
            return True
        time.sleep(0.1)
    return False


def _wait_dialog(session: Session, give_up_key: str, timeout: float = 20) -> int:
    """The picker's window; stops early when the page has gone on without one (the command failed)."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = session.x11.visible_windows(f"^{PICKER_TITLE}$")
        if found:
            return found[0]
        if session.fixture.results(give_up_key) or session.fixture.results("folder-picker"):
            break
        time.sleep(0.2)
    outcome = _last_picker_outcome(session)
    if outcome is not None:
        error(outcome, "choose_download_folder")
        raise CheckFailed(f"no picker appeared; the command replied {outcome!r}")
    raise CheckFailed(f"no window titled {PICKER_TITLE!r} appeared")


def _last_picker_outcome(session: Session):
    posted = session.fixture.wait_result("folder-picker", 5)
    if posted is None:
        return None
    r = posted["result"]
    return r["cancelled"] if session.fixture.results("folder-picker.cancel") else r["chosen"]


# --- the demo page and closing -------------------------------------------------------------------------
def demo_page(session: Session) -> None:
    report = session.report
    with report.check("demo page: loads in the window and reads the settings through the bridge"):
        session.fixture.queue("/kestrune/demo")
        loaded = session.wait_post("demo-page-loaded", 40)
        true(loaded.get("bridge") is True, f"the page reported {loaded!r}")
        time.sleep(1.5)  # let the waveforms and fonts settle for the picture
        shot = session.screenshot("demo-page")
        if shot:
            print(f"note: screenshot of the demo page in the application: {shot}", flush=True)


# --- when the page cannot be shown ----------------------------------------------------------------------
def _descendants(pid: int) -> list[int]:
    """Every process below `pid` in the process tree."""
    children: dict[int, list[int]] = {}
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
        except OSError:
            continue
        parent = int(stat.rsplit(")", 1)[1].split()[1])
        children.setdefault(parent, []).append(int(entry.name))
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def _web_processes(pid: int) -> list[int]:
    named = []
    for child in _descendants(pid):
        try:
            if (Path("/proc") / str(child) / "comm").read_text().strip().startswith("WebKitWebProces"):
                named.append(child)
        except OSError:
            pass
    return named


def web_process_crash(session: Session) -> None:
    """Kills the page's web process: the window reloads its start page by itself."""
    report = session.report
    with report.check("web process killed: the window reloads the start page, and says so in the log"):
        web = _web_processes(session.app_process.pid)
        true(bool(web), "no WebKitWebProcess below the application")
        offset = session.app_log_size()
        session.fixture.new_runner()
        polls = session.fixture.runner_polls
        for pid in web:
            os.kill(pid, signal.SIGKILL)
        bridge = session.fixture.wait_runner(40, after_polls=polls)
        true(bridge is not None, "the start page did not come back within 40 s")
        true(bridge, "the start page came back without the bridge")
        session.wait_app_log(offset, "the page's web process ended: it crashed", "reloading the start page in")
        true(session.app_process.poll() is None, "the application ended")


def offline_start(session: Session, stop_service, start_service) -> None:
    """Starts the application while nothing listens on the service port: the window shows the application's
    own page; its "Try again" loads the real page once the service is back."""
    report = session.report
    session.stop_app()
    stop_service()
    offset = session.app_log_size()
    session.launch_app()
    with report.check("offline start: the window shows the local page that says the service isn't answering"):
        log = session.wait_app_log(offset, "showing the failure page (service)",
                                   "page loaded: kestrune-app://localhost/offline.html", timeout=60)
        true("refused by" not in log, "a call was made from the local page")
        window = session.main_window()
        time.sleep(3.0)  # a new web process paints the local page; on a busy machine that takes a while
        shot = session.screenshot("offline-page")
        if shot:
            print(f"note: screenshot of the local failure page: {shot}", flush=True)
        true(session.app_process.poll() is None, "the application ended")
    with report.check("offline start: \"Try again\" after the service started loads the real page"):
        start_service()
        session.fixture.new_runner()
        polls = session.fixture.runner_polls
        session.x11.activate(window)
        session.x11.key("Return")  # the button has the focus
        bridge = session.fixture.wait_runner(40, after_polls=polls)
        true(bridge is not None, "the start page did not load within 40 s of pressing Try again")
        true(bridge, "the start page loaded without the bridge")


# --- ending on SIGTERM -----------------------------------------------------------------------------------
def end_with_sigterm(session: Session, what: str) -> None:
    """Sends SIGTERM to the application: it must end with status 0 within 10 s and say why in its log."""
    process = session.app_process
    offset = session.app_log_size()
    signalled = time.monotonic()
    process.send_signal(signal.SIGTERM)
    try:
        status = process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        raise CheckFailed(f"the process still ran 10 s after SIGTERM {what}") from None
    print(f"    ended {time.monotonic() - signalled:.1f} s after SIGTERM", flush=True)
    equal(status, 0, f"exit status after SIGTERM {what}")
    true("SIGTERM received" in session.app_log_since(offset), "the log does not mention SIGTERM")


def picker_sigterm(session: Session) -> None:
    """SIGTERM while the folder picker is open ends the application like closing its window."""
    report = session.report
    session.fixture.queue("/kestrune/e2e/picker-sigterm")
    with report.check("SIGTERM with the folder picker open ends the process with status 0 within 10 s"):
        session.wait_post("picker-sigterm.opening", 30)
        if session.x11.wait_window(f"^{PICKER_TITLE}$", 30) is None:
            raise CheckFailed(f"no window titled {PICKER_TITLE!r} appeared")
        end_with_sigterm(session, "with the picker open")
    session.stop_app()
    with report.check("the next start after SIGTERM shows the window"):
        true(session.start_app(), "the start page came up without the bridge")
        session.main_window()


# Names a file in the library folder: linkat (an unnamed file), renameat2 or a hard link (a hidden name).
NAMING_CALLS = ("linkat", "link", "renameat2", "renameat", "rename")
NAMING_CALL_NUMBERS = {265, 86, 316, 264, 82}  # the same calls on x86-64, as /proc/<thread>/syscall shows them


def _thread_held_in_naming(pid: int) -> bool:
    """Whether a thread of `pid` is held by the tracer at the entry of a call that names a file."""
    try:
        tasks = list(Path(f"/proc/{pid}/task").iterdir())
    except OSError:
        return False
    for task in tasks:
        try:
            number = (task / "syscall").read_text().split()[0]
            state = (task / "stat").read_text().rsplit(")", 1)[1].split()[0]
        except (OSError, IndexError):
            continue
        if state == "t" and number.isdigit() and int(number) in NAMING_CALL_NUMBERS:
            return True
    return False


def sigterm_with_slow_naming(session: Session) -> None:
    """SIGTERM while two saves wait for their files to be named, each naming held up for 30 s by a tracer
    (strace's delay injection): the process gives the save under way its 10 s, then ends without it, within
    12 s, says in its log that the save is lost, and leaves no file cut short under a sample's name."""
    report = session.report
    library = session.home.library()
    process = session.app_process
    if os.uname().machine != "x86_64":
        report.add("SIGTERM with slow naming", "NOT EXERCISED", "the held thread is found by x86-64 call numbers")
        return
    calls = ",".join(NAMING_CALLS)
    tracer = session.processes.spawn(
        "strace-slow-naming",
        ["strace", "-f", "-tt", "-qq", "-p", str(process.pid), "-o", str(session.artifacts / "strace-slow-naming.txt"),
         "-e", f"trace={calls}", "-e", f"inject={calls}:delay_enter=30000000"],
        session.env)
    sent = None
    try:
        with report.check("SIGTERM with slow naming: the saves reach the naming of their files"):
            time.sleep(1.0)  # the tracer attaches to every thread
            true(tracer.poll() is None, "strace could not attach (see strace-slow-naming.log)")
            session.fixture.queue("/kestrune/e2e/slow-naming")
            sent = session.wait_post("slow-naming.sending", 60)
            deadline = time.monotonic() + 60
            while not _thread_held_in_naming(process.pid):
                true(time.monotonic() < deadline, "no thread of the application came to name a file within 60 s")
                true(process.poll() is None, "the application ended")
                time.sleep(0.1)
        offset = session.app_log_size()
        with report.check("SIGTERM with slow naming: the process ends within 12 s with status 0 and says the "
                          "save is lost"):
            signalled = time.monotonic()
            process.send_signal(signal.SIGTERM)
            # A thread held by the tracer also holds up the end of its process, as a call hung in a network
            # file system would in the kernel, where no program can help. So once the application says that it
            # ends without the save, the tracer lets go; had the application waited for the save instead, the
            # tracer would hold it for the whole 30 s.
            while process.poll() is None and time.monotonic() - signalled < 12:
                if tracer.poll() is None and "that save is lost" in session.app_log_since(offset):
                    print(f"    gave the save up {time.monotonic() - signalled:.1f} s after SIGTERM", flush=True)
                    session.processes.stop(tracer, grace=0)
                time.sleep(0.05)
            if process.poll() is None:
                raise CheckFailed("the process still ran 12 s after SIGTERM")
            print(f"    ended {time.monotonic() - signalled:.1f} s after SIGTERM", flush=True)
            equal(process.returncode, 0, "exit status")
            log = session.app_log_since(offset)
            true("SIGTERM received" in log, "the log does not mention SIGTERM")
            true("that save is lost" in log, "the log does not say that the save under way was lost")
    finally:
        session.processes.stop(tracer)
    session.stop_app()
    if sent is not None:
        with report.check("SIGTERM with slow naming: no file cut short under a sample's name"):
            for name in ("slow-1.bin", "slow-2.bin"):
                path = library / name
                if path.exists():
                    equal(path.stat().st_size, sent["bytes"], f"{name}: size")
                    equal(sha256_of(path), sent["sha256"], f"{name}: SHA-256")
            hidden = sorted(p.name for p in library.iterdir() if p.name.startswith("."))
            print(f"    in the library folder afterwards: {sorted(p.name for p in library.iterdir())}", flush=True)
            equal(hidden, [], "hidden files left in the library folder")
    with report.check("SIGTERM with slow naming: the next start shows the window"):
        true(session.start_app(), "the start page came up without the bridge")
        session.main_window()


def failing_disk(session: Session) -> None:
    """A disk that fails one step of a save, injected with strace: a failed flush of the folder after the
    file was named is no success (the file is removed again and the reply gives the system's text), and a
    failed naming of a 100 MiB body is the reply at once, without writing the body a second time."""
    report = session.report
    if os.uname().machine != "x86_64":
        report.add("failing disk", "NOT EXERCISED", "strace's injection is set up for x86-64 call names")
        return
    library = session.home.library()
    process = session.app_process

    def traced(name: str, arguments: list[str]):
        log = session.artifacts / f"strace-{name}.txt"
        tracer = session.processes.spawn(f"strace-{name}", ["strace", "-f", "-qq", "-p", str(process.pid), "-o",
                                                            str(log), *arguments], session.env)
        time.sleep(1.0)  # the tracer attaches to every thread
        true(tracer.poll() is None, f"strace could not attach (see strace-{name}.log)")
        return tracer, log

    session.fixture.queue("/kestrune/e2e/failing-disk")
    # The write test names a probe (one linkat) and flushes nothing; the save then flushes its file
    # (fdatasync), names it (linkat) and flushes the folder (fsync), which is what fails here.
    tracer, _ = traced("folder-flush", ["-e", "trace=fsync", "-e", "inject=fsync:error=EIO"])
    try:
        with report.check("failing disk: a failed flush of the folder is the reply and leaves no file"):
            session.fixture.signal("failing-disk.folder-flush")
            answer = session.wait_post("failing-disk.folder-flush", 60)
            equal(answer, {"ok": False, "error": "Couldn't save file: Input/output error", "ms": answer.get("ms")},
                  "reply")
            true(not (library / "flush.wav").exists(), "flush.wav was left although the save failed")
    finally:
        session.processes.stop(tracer)
    tracer, log = traced("naming", ["-e", "trace=linkat,write,pwrite64", "-e", "inject=linkat:error=EIO:when=2"])
    try:
        with report.check("failing disk: a failed naming is the reply and the body is written once"):
            session.fixture.signal("failing-disk.naming")
            answer = session.wait_post("failing-disk.naming", 120)
            equal(answer.get("error"), "Couldn't save file: Input/output error", "reply")
            true(not (library / "named.bin").exists(), "named.bin exists although the save failed")
    finally:
        session.processes.stop(tracer)
    with report.check("failing disk: the 100 MiB body went to the disk once"):
        written = 0
        for line in log.read_text(errors="replace").splitlines():
            # A call is one line, or, when another thread's call came between, "<unfinished ...>" and then
            # "<... pwrite64 resumed>) = N".
            match = re.search(r"(?:\b(?:write|pwrite64)\(\d+, .*|<\.\.\. (?:write|pwrite64) resumed>.*)\)\s+= (\d+)$", line)
            if match and int(match.group(1)) >= 1 << 20:
                written += int(match.group(1))
        print(f"    {written / (1 << 20):.0f} MiB written in pieces of 1 MiB or more", flush=True)
        true(100 << 20 <= written < 150 << 20, f"{written} bytes written for a body of {100 << 20}")


def hung_folder(session: Session) -> None:
    """A library folder on a disk that stops answering (an NTFS image through ntfs-3g whose driver is stopped
    with SIGSTOP, as a network share or a failing USB drive stops): a 100 MiB save into it waits, the window
    and every command that does not touch the folder keep answering, and SIGTERM still ends the process
    within 12 s. The driver is always let go again before the folder is unmounted."""
    report = session.report
    if os.geteuid() != 0 or not all(_on_path(tool) for tool in ("ntfs-3g", "mkntfs")):
        report.add("hung folder", "NOT EXERCISED", "needs root and ntfs-3g to mount a folder whose driver can be stopped")
        return
    scratch = session.artifacts / "hung-folder"
    scratch.mkdir(exist_ok=True)
    image, folder = scratch / "ntfs.img", scratch / "library"
    folder.mkdir(exist_ok=True)
    with open(image, "wb") as disk:
        disk.truncate(256 << 20)
    subprocess.run(["mkntfs", "-F", "-Q", str(image)], check=True, capture_output=True)
    driver = session.processes.spawn("ntfs-3g", ["ntfs-3g", "-o", "no_detach", str(image), str(folder)], session.env)
    settings = session.home.settings_file(session.application_id)
    before = settings.read_text() if settings.exists() else None
    stopped = False
    try:
        deadline = time.monotonic() + 10
        while not os.path.ismount(folder):
            true(time.monotonic() < deadline and driver.poll() is None, "ntfs-3g did not mount the image")
            time.sleep(0.1)
        settings.parent.mkdir(parents=True, exist_ok=True)
        chosen = json.loads(before) if before else {}
        chosen["download_dir"] = str(folder)
        settings.write_text(json.dumps(chosen))
        os.kill(driver.pid, signal.SIGSTOP)
        stopped = True
        with report.check("hung folder: other commands answer at once while a 100 MiB save waits for the folder"):
            session.fixture.queue("/kestrune/e2e/hung-folder")
            session.wait_post("hung-folder.sending", 60)
            others = session.wait_post("hung-folder.others", 30)
            for name in ("takeCode", "openExternal"):
                answer = others[name]
                true(answer.get("ok") or not answer.get("timeout"), f"{name} got no reply: {answer}")
                true(answer["ms"] < 2000, f"{name} took {answer['ms']} ms")
            true(session.x11.visible_windows(MAIN_WINDOW), "the window is gone")
        offset = session.app_log_size()
        with report.check("hung folder: SIGTERM ends the process within 12 s"):
            process = session.app_process
            signalled = time.monotonic()
            process.send_signal(signal.SIGTERM)
            while process.poll() is None and time.monotonic() - signalled < 12:
                time.sleep(0.05)
            took = time.monotonic() - signalled
            true(process.poll() is not None, "the process still ran 12 s after SIGTERM")
            print(f"    ended {took:.1f} s after SIGTERM with status {process.returncode}", flush=True)
            true("SIGTERM received" in session.app_log_since(offset), "the log does not mention SIGTERM")
    finally:
        if stopped:
            os.kill(driver.pid, signal.SIGCONT)
        session.stop_app()
        subprocess.run(["umount", str(folder)], capture_output=True)
        session.processes.stop(driver)
        if before is None:
            settings.unlink(missing_ok=True)
        else:
            settings.write_text(before)
        image.unlink(missing_ok=True)
    with report.check("hung folder: the next start shows the window"):
        true(session.start_app(), "the start page came up without the bridge")
        session.main_window()


def _on_path(program: str) -> bool:
    return any(os.access(os.path.join(folder, program), os.X_OK) for folder in os.environ.get("PATH", "").split(os.pathsep))


def close_window(session: Session, prefix: str = "") -> None:
    """Closes the main window as its close button would; the process must end with status 0. Also run after
    drags, which leave GTK helper windows named after the application behind."""
    report = session.report
    with report.check(f"{prefix}closing the window ends the application with status 0"):
        session.x11.request_close(session.main_window())
        process = session.app_process
        deadline = time.monotonic() + 15
        while process.poll() is None and time.monotonic() < deadline:
            time.sleep(0.1)
        status = process.poll()
        still_shown = bool(session.x11.visible_windows(MAIN_WINDOW))
        session.stop_app()
        if status is None:
            raise CheckFailed("the process was still running 15 s after the close request"
                              + (" and its window still showed" if still_shown else "; its window had closed"))
        equal(status, 0, "exit status after closing the window")


# --- an application's window, not a browser's ----------------------------------------------------------
HISTORY_KEYS = ("F5", "ctrl+r", "alt+Left", "BackSpace", "ctrl+shift+r", "alt+Right")
OTHER_BROWSER_KEYS = ("ctrl+p", "ctrl+f", "F7", "F12", "ctrl+plus", "ctrl+minus")
BROWSER_MENU_ENTRIES = ("go-back", "go-forward", "stop", "reload", "open-link", "open-link-in-new-window",
                        "download-link-to-disk", "open-image-in-new-window", "download-image-to-disk",
                        "open-frame-in-new-window")


MENU_READER = Path(__file__).resolve().parent.parent / "menu_reader.py"
BROWSER_MENU_LABELS = ("Back", "Go Back", "Forward", "Go Forward", "Stop", "Reload", "Open Link",
                       "Open Link in New Window", "Download Linked File", "Open Image in New Window",
                       "Save Image As", "Download Image", "Open Frame in New Window")


def _context_menu_entries(session: Session, x: int, y: int) -> tuple[list[str], list[str] | None]:
    """Right-clicks at (x, y): the entries the application logged for the menu it let show, and the labels
    of the menu on the screen read over AT-SPI (None when it could not be read)."""
    offset = session.app_log_size()
    session.x11.move_pointer(x, y)
    session.x11._run("xdotool", "click", "3")
    logged = session.wait_app_log(offset, "context menu", timeout=10)
    shown = None
    try:
        read = subprocess.run(["/usr/bin/python3", str(MENU_READER), "--pid", str(session.app_process.pid)],
                              env=session.env, capture_output=True, text=True, timeout=30)
        shown = json.loads(read.stdout or "null")
    except (OSError, subprocess.TimeoutExpired, ValueError):
        shown = None
    session.x11.key("Escape")
    time.sleep(0.3)
    line = next((l for l in logged.splitlines() if "context menu" in l), "")
    _, _, names = line.partition("the context menu shows: ")
    return [name.split(" [")[0] for name in names.split(", ") if name], shown


def application_window(session: Session) -> None:
    """Browser keys, history buttons and the context menu during a 256 MiB save; permission requests and
    downloads afterwards. One page, one start of the application."""
    report = session.report
    library = session.home.library()
    opened = session.home.opened()
    # The menus are read over AT-SPI: this run of the application has its accessibility bridge on.
    session.env.pop("NO_AT_BRIDGE", None)
    session.restart_app()
    session.fixture.queue(f"/kestrune/e2e/application-window?alt={session.ports.other_https}")
    window = session.main_window()
    page_menu: list[str] = []
    field_menu: list[str] = []
    page_labels: list[str] | None = None
    field_labels: list[str] | None = None
    with report.check("application window: browser keys and the mouse's history buttons during a 256 MiB save"):
        session.wait_post("application-window.ready", 90)
        geometry = session.x11.geometry(window)
        session.x11.activate(window)
        middle = (geometry.x + geometry.width // 2, geometry.y + geometry.height // 2)
        session.x11.move_pointer(*middle)
        session.fixture.signal("application-window.go")
        keys = session.wait_post("application-window.keys", 90)
        field = keys["field"]
        session.x11._run("xdotool", "key", "--clearmodifiers", "--delay", "20", *HISTORY_KEYS)
        session.x11._run("xdotool", "click", "8", "click", "9")
        session.fixture.signal("application-window.history-keys-done")
        page_menu, page_labels = _context_menu_entries(session, *middle)
        session.fixture.signal("application-window.page-menu-done")
        session.x11._run("xdotool", "key", "--clearmodifiers", "--delay", "20", *OTHER_BROWSER_KEYS)
        # Ctrl and the wheel: a browser's zoom.
        session.x11.move_pointer(*middle)
        session.x11._run("xdotool", "keydown", "ctrl", "click", "4", "click", "4", "keyup", "ctrl")
        time.sleep(0.5)
        field_menu, field_labels = _context_menu_entries(session, geometry.x + int(field["x"]) + 40,
                                                         geometry.y + int(field["y"]) + int(field["height"]) // 2)
        session.fixture.signal("application-window.keys-done")
    posted = session.wait_post("application-window", 300)
    r = posted["result"]
    with report.check("application window: the save under way completes with every byte and the page stays"):
        path = library / "during-keys-256MiB.bin"
        equal(value(r["save"], "save_sample"), str(path), "path")
        equal(path.stat().st_size, r["save"]["sent"]["bytes"], "file size")
        equal(sha256_of(path), r["save"]["sent"]["sha256"], "SHA-256 of the file")
        path.unlink()
        equal(r["stayedAt"], r["start"], "address after the keys, buttons and menus")
        equal(r["scaleAfter"], r["scaleBefore"], "the page's zoom after Ctrl+Plus, Ctrl+Minus and Ctrl with the wheel")
        true(r.get("saveInFlightAtHistoryKeys"), "the save had completed before the reload and history keys were "
             "all pressed: nothing was shown")
        if not r.get("saveInFlightAtPageMenu"):
            print("note: the save had completed before the page's context menu was closed", flush=True)
    session.env["NO_AT_BRIDGE"] = "1"  # the next start of the application goes without it again
    with report.check("application window: the page's context menu has no browser entry"):
        leftover = [name for name in page_menu if name in BROWSER_MENU_ENTRIES]
        equal(leftover, [], f"browser entries in the page's menu {page_menu}")
    with report.check("application window: the context menu of a text field has Paste"):
        true("paste" in field_menu, f"the text field's menu: {field_menu}")
        equal([name for name in field_menu if name in BROWSER_MENU_ENTRIES], [], "browser entries")
    with report.check("application window: on the screen (AT-SPI), the text field's menu has Paste and neither "
                      "menu has Back, Forward, Stop or Reload"):
        if field_labels is None:
            raise NotExercised("the menus could not be read over AT-SPI")
        true(any(label.replace("_", "") == "Paste" for label in field_labels), f"the text field's menu: {field_labels}")
        for labels in (field_labels, page_labels or []):
            equal([label for label in labels if label.replace("_", "") in BROWSER_MENU_LABELS], [],
                  f"browser entries in {labels}")
        print(f"note: menus on the screen: page {page_labels}, text field {field_labels}", flush=True)
    with report.check("application window: camera, location and notifications are denied without a dialog"):
        if r["camera"] in ("NotFoundError", "OverconstrainedError"):
            print(f"note: getUserMedia found no device here ({r['camera']}), so no permission was asked", flush=True)
        else:
            equal(r["camera"], "NotAllowedError", "getUserMedia")
        equal(r["location"], "error 1", "getCurrentPosition (1: PERMISSION_DENIED)")
        equal(r["notifications"], "denied", "Notification.requestPermission")
        equal(r["locationState"], "denied", "permissions.query geolocation")
        shown = session.x11._run("xdotool", "search", "--onlyvisible", "--pid", str(session.app_process.pid)).split()
        sized = [w for w in shown if (lambda g: g.width > 1 or g.height > 1)(session.x11.geometry(int(w)))]
        equal(len(sized), 1, "visible windows of the application (no dialog)")
    with report.check("application window: downloads write nothing and the page stays"):
        written = [str(Path(folder) / name) for folder, _, files in os.walk(session.home.home)
                   for name in files if name.startswith("refused-")]
        equal(written, [], "downloaded files anywhere under HOME")
        true("refused-attachment" not in str(written) and "/elsewhere/attachment was refused"
             in session.app_log.read_text(), "the log says nothing of the refused attachment")
        equal(r["stayedAtAfterDownloads"], r["start"], "address after the downloads")
        equal(value(r["bridgeAfter"], "take_auth_code"), None, "take_auth_code afterwards")
    with report.check("application window: nothing reached the opener"):
        equal(_opened_since(session, opened), [], "the opener's log")


def _click_at(session: Session, window: int, rect: dict, dx: int = 20, dy: int = 12) -> None:
    """A real click (a trusted event) at (dx, dy) inside a rectangle of the page, in viewport pixels."""
    geometry = session.x11.geometry(window)
    session.x11.move_pointer(geometry.x + int(rect["x"]) + dx, geometry.y + int(rect["y"]) + dy)
    time.sleep(0.1)
    session.x11._run("xdotool", "click", "1")


def frame_busting(session: Session) -> None:
    """A frame of another origin moving the top level, with and without the user, during 256 MiB saves; the
    user's own mail link and a cancelled link handed to open_external."""
    report = session.report
    library = session.home.library()
    opened = session.home.opened()
    alt = session.ports.other_https
    session.fixture.queue(f"/kestrune/e2e/frame-busting?alt={alt}")
    window = session.main_window()
    with report.check("frame busting: the user clicks inside the frame of another origin during a save"):
        frame = session.wait_post("frame-busting.click-frame", 120)
        session.x11.activate(window)
        _click_at(session, window, frame, 100, 100)
    with report.check("frame busting: the user clicks a mail link and a link the page hands to open_external"):
        links = session.wait_post("frame-busting.click-links", 120)
        _click_at(session, window, links["frame"], 20, 18)  # the frame's own mail link
        time.sleep(0.5)
        _click_at(session, window, links["mail"])
        time.sleep(0.5)
        _click_at(session, window, links["cancelled"])
        session.fixture.signal("frame-busting.links-clicked")
    posted = session.wait_post("frame-busting", 300)
    r = posted["result"]
    other = f"https://localhost:{alt}"
    expected = sorted([f"{other}/elsewhere/busted?from=click", "mailto:clicked@example.org?subject=By%20the%20user",
                       f"{other}/elsewhere/cancelled-click"])
    new = _opened_since(session, opened, expected_count=len(expected))
    with report.check("frame busting: the frame loaded and tried both ways"):
        true(r.get("frameLoaded") and r.get("tried") and r.get("clicked"),
             f"loaded {r.get('frameLoaded')}, tried {r.get('tried')}, clicked {r.get('clicked')}")
    for key, name, words in (("withoutClick", "busting-no-click-256MiB.bin", "without a user action"),
                             ("withClick", "busting-click-256MiB.bin", "on the user's click")):
        with report.check(f"frame busting: a 256 MiB save across the frame's move of the top level {words} "
                          "completes with every byte"):
            path = library / name
            equal(value(r[key], "save_sample"), str(path), "path")
            equal(path.stat().st_size, r[key]["sent"]["bytes"], "file size")
            equal(sha256_of(path), r[key]["sent"]["sha256"], "SHA-256 of the file")
            path.unlink()
    with report.check("frame busting: the browser opens only on the user's click; the user's mail link opens the "
                      "mail program, the frame's own mail link nothing; the link handed to open_external opens "
                      "once, also after a frame follows it"):
        equal(sorted(new), expected, "the opener's log")
        equal(value(r.get("openExternal"), "open_external"), None, "open_external")
    with report.check("frame busting: the window never requested the pages the top level was refused"):
        equal(session.service.requests_for("/elsewhere/busted"), [], "requests the outside site received")
    with report.check("frame busting: the frame following the cancelled link loads it in the frame"):
        true(session.service.requests_for("/elsewhere/cancelled-click"), "the frame's page was never requested")
    with report.check("frame busting: the top page stays where it is and its bridge works"):
        for key in ("stayedAfterNoClick", "stayedAfterClick", "stayedAtEnd"):
            equal(r.get(key), r.get("start"), key)
        equal(value(r.get("bridgeAfter"), "take_auth_code"), None, "take_auth_code afterwards")
