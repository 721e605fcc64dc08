"""Routes of the demo service: the KESTRUNE page, its samples, a sign-in page, the service's other pages,
and, when a fixture is attached, the end-to-end test pages and their control channel."""

from __future__ import annotations

import html
import json
import mimetypes
import re
import secrets
import sys
import threading
import time
import urllib.parse
from dataclasses import dataclass, field
from http.server import BaseHTTPRequestHandler
from pathlib import Path

from .fixture import Fixture
from .samples import Sample

PAGE_DIR = Path(__file__).resolve().parent.parent / "page"
KEY = re.compile(r"^[A-Za-z0-9._-]{1,128}$")
# Paths under which a fixture page may be served: inside the KESTRUNE site, on the sign-in pages, and
# elsewhere on the service host.
FIXTURE_PAGE = re.compile(r"^/(kestrune|~oauth|elsewhere)/e2e/(?P<name>[a-z0-9][a-z0-9-]{0,63})$")
MAX_POST = 1 << 20


@dataclass
class Service:
    catalogue: list[Sample]
    fixture: Fixture | None = None
    fixture_pages: Path | None = None
    quiet: bool = False
    access_log: list[tuple[float, str, str, str]] = field(default_factory=list)
    _log_lock: threading.Lock = field(default_factory=threading.Lock)

    def sample(self, file_name: str) -> Sample | None:
        return next((s for s in self.catalogue if s.file_name == file_name), None)

    def log(self, method: str, path: str, server: str) -> None:
        with self._log_lock:
            self.access_log.append((time.time(), method, path, server))

    def requests_for(self, path_prefix: str) -> list[tuple[float, str, str, str]]:
        with self._log_lock:
            return [entry for entry in self.access_log if entry[2].startswith(path_prefix)]

    def say(self, text: str) -> None:
        print(text, file=sys.stderr, flush=True)


def handler_for(service: Service, label: str) -> type[BaseHTTPRequestHandler]:
    """A request handler class bound to `service`; `label` names the listener in the access log."""

    class Handler(_Handler):
        pass

    Handler.service = service
    Handler.label = label
    return Handler


class _Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "KestruneDemo/1.0"
    service: Service
    label: str

    # --- plumbing ------------------------------------------------------------------------------------
    def log_message(self, format: str, *args: object) -> None:  # noqa: A002 (the base class's name)
        if not self.service.quiet:
            sys.stderr.write(f"[{self.label}] {self.address_string()} {format % args}\n")

    def _send(self, status: int, body: bytes, content_type: str, extra: dict[str, str] | None = None) -> None:
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        for name, value in (extra or {}).items():
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def _html(self, text: str, status: int = 200) -> None:
        self._send(status, text.encode(), "text/html; charset=utf-8")

    def _json(self, value: object, status: int = 200) -> None:
        # Control answers may be read by test pages of the other listeners (another port or scheme).
        self._send(status, json.dumps(value).encode(), "application/json", {"Access-Control-Allow-Origin": "*"})

    def _not_found(self) -> None:
        self._html(_page("Not found", "<h1>Not found</h1><p>There is nothing at this address.</p>"), 404)

    def _read_body(self) -> bytes | None:
        length = int(self.headers.get("Content-Length") or 0)
        if length < 0 or length > MAX_POST:
            self._json({"error": "body too large"}, 413)
            return None
        return self.rfile.read(length)

    # --- verbs ---------------------------------------------------------------------------------------
    def do_HEAD(self) -> None:  # noqa: N802
        self.do_GET()

    def do_OPTIONS(self) -> None:  # noqa: N802
        self.send_response(204)
        self.send_header("Access-Control-Allow-Origin", "*")
        self.send_header("Access-Control-Allow-Methods", "GET, POST")
        self.send_header("Access-Control-Allow-Headers", "content-type")
        self.send_header("Content-Length", "0")
        self.end_headers()

    def do_GET(self) -> None:  # noqa: N802
        url = urllib.parse.urlsplit(self.path)
        path = url.path
        query = urllib.parse.parse_qs(url.query)
        self.service.log(self.command, self.path, self.label)
        fixture = self.service.fixture

        if path in ("/kestrune", "/kestrune/"):
            if fixture is not None:
                return self._fixture_file("runner.html", "text/html; charset=utf-8")
            return self._static("index.html")
        if path == "/kestrune/demo":
            return self._static("index.html")
        if path.startswith("/kestrune/assets/"):
            return self._static(path.removeprefix("/kestrune/assets/"))
        if path == "/kestrune/samples.json":
            return self._json([s.describe() for s in self.service.catalogue])
        if path.startswith("/kestrune/samples/"):
            return self._sample(path.removeprefix("/kestrune/samples/"))
        if path == "/~oauth/authorize":
            return self._sign_in_page()
        if path in ("/", "/elsewhere"):
            return self._home_page()
        if path == "/elsewhere/attachment":
            # A file served for saving, as a site's download link would: the window must not write it.
            return self._send(200, b"not to be written", "application/octet-stream",
                              {"Content-Disposition": 'attachment; filename="refused-attachment.bin"'})
        if path == "/favicon.ico":
            return self._static("mark.svg")

        if fixture is not None:
            if path == "/e2e/next":
                bridge = query.get("bridge", ["0"])[0] == "1"
                scenario = fixture.next_scenario(20.0, bridge)
                return self._json({"scenario": scenario})
            if path.startswith("/e2e/signal/"):
                key = path.removeprefix("/e2e/signal/")
                if not KEY.match(key):
                    return self._not_found()
                value = fixture.wait_signal(key, float(query.get("wait", ["20"])[0]))
                return self._json({"key": key, "raised": value is not None, "value": value})
            if path.startswith("/kestrune/e2e/static/"):
                name = path.removeprefix("/kestrune/e2e/static/")
                if re.fullmatch(r"[a-z0-9-]+\.js", name):
                    return self._fixture_file(name, "text/javascript; charset=utf-8")
                return self._not_found()
            match = FIXTURE_PAGE.match(path)
            if match and (self.service.fixture_pages / f"{match['name']}.js").is_file():
                return self._fixture_shell(match["name"])
        return self._not_found()

    def do_POST(self) -> None:  # noqa: N802
        path = urllib.parse.urlsplit(self.path).path
        self.service.log(self.command, self.path, self.label)
        body = self._read_body()
        if body is None:
            return
        if path == "/kestrune/beacon":
            try:
                report = json.loads(body or b"{}")
            except ValueError:
                return self._json({"error": "expected JSON"}, 400)
            bridge = "ok" if report.get("bridge") else f"not available ({report.get('error', 'no bridge')})"
            self.service.say(f"KESTRUNE demo page loaded on {self.label}; desktop bridge: {bridge}")
            if self.service.fixture is not None:
                self.service.fixture.record("demo-page-loaded", report)
            return self._json({"ok": True})
        fixture = self.service.fixture
        if fixture is not None and path.startswith("/e2e/results/"):
            key = path.removeprefix("/e2e/results/")
            if not KEY.match(key):
                return self._json({"error": "bad key"}, 400)
            try:
                value = json.loads(body)
            except ValueError:
                return self._json({"error": "expected JSON"}, 400)
            fixture.record(key, value)
            return self._json({"ok": True})
        self._json({"error": "not found"}, 404)

    # --- content -------------------------------------------------------------------------------------
    def _static(self, name: str) -> None:
        if not re.fullmatch(r"[a-z0-9-]+\.(html|css|js|svg)", name):
            return self._not_found()
        file = PAGE_DIR / name
        if not file.is_file():
            return self._not_found()
        content_type = mimetypes.guess_type(name)[0] or "application/octet-stream"
        if content_type.startswith("text/") or name.endswith(".js"):
            content_type += "; charset=utf-8"
        self._send(200, file.read_bytes(), content_type)

    def _sample(self, file_name: str) -> None:
        sample = self.service.sample(file_name)
        if sample is None:
            return self._not_found()
        data = sample.data
        headers = {"Accept-Ranges": "bytes", "Content-Disposition": f'inline; filename="{sample.file_name}"'}
        ranged = re.fullmatch(r"bytes=(\d*)-(\d*)", self.headers.get("Range", "").strip())
        if ranged and (ranged[1] or ranged[2]):
            if ranged[1]:
                start = int(ranged[1])
                end = min(int(ranged[2]), len(data) - 1) if ranged[2] else len(data) - 1
            else:
                start, end = max(0, len(data) - int(ranged[2])), len(data) - 1
            if start > end or start >= len(data):
                return self._send(416, b"", "audio/wav", {"Content-Range": f"bytes */{len(data)}"})
            headers["Content-Range"] = f"bytes {start}-{end}/{len(data)}"
            return self._send(206, data[start : end + 1], "audio/wav", headers)
        self._send(200, data, "audio/wav", headers)

    def _sign_in_page(self) -> None:
        # The service's sign-in ends by handing a one-time code back to the desktop application.
        code = secrets.token_urlsafe(32)[:43]
        link = f"kestrune://auth?code={code}"
        self._html(
            _page(
                "Sign in to KESTRUNE",
                f"""<h1>Signed in</h1>
<p>You are signed in as <b>Demo Listener</b>. Return to the desktop application to continue.</p>
<p><a class="button" href="{html.escape(link)}">Open KESTRUNE desktop</a></p>
<p class="fine">If nothing happens, make sure KESTRUNE desktop is installed.</p>""",
            )
        )

    def _home_page(self) -> None:
        self._html(
            _page(
                "Farrowdeck",
                """<h1>Farrowdeck</h1>
<p>Sounds for people who make music. The sample library lives in <a href="/kestrune">KESTRUNE</a>.</p>""",
            )
        )

    def _fixture_file(self, name: str, content_type: str) -> None:
        pages = self.service.fixture_pages
        file = pages / name if pages else None
        if file is None or not file.is_file():
            return self._not_found()
        self._send(200, file.read_bytes(), content_type)

    def _fixture_shell(self, name: str) -> None:
        self._html(
            f"""<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>KESTRUNE check: {name}</title>
<link rel="icon" href="data:,">
<style>body{{font:14px system-ui,sans-serif;margin:24px;color:#222}} #log{{white-space:pre-wrap}}</style>
</head><body><h1>{name}</h1><div id="stage"></div><pre id="log"></pre>
<script src="/kestrune/e2e/static/harness.js"></script>
<script src="/kestrune/e2e/static/{name}.js"></script>
</body></html>"""
        )


def _page(title: str, body: str) -> str:
    return f"""<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>{html.escape(title)}</title>
<meta name="viewport" content="width=device-width, initial-scale=1">
<link rel="icon" href="/kestrune/assets/mark.svg">
<style>
body{{margin:0;font:16px/1.5 "Inter","Segoe UI",system-ui,sans-serif;background:#0f1115;color:#e8e9ed;
display:grid;place-items:center;min-height:100vh}}
main{{max-width:520px;padding:40px;background:#171a21;border:1px solid #262b36;border-radius:16px}}
h1{{margin-top:0;font-size:24px}} a{{color:#ff9f5a}} .fine{{color:#8b90a0;font-size:13px}}
.button{{display:inline-block;padding:10px 18px;border-radius:10px;background:#ff7a2f;color:#16110d;
font-weight:600;text-decoration:none}}
</style></head><body><main>{body}</main></body></html>"""
