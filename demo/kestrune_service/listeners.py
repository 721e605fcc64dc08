"""Starts and stops the service's listeners: https on the service port, and optionally a second https port
and a plain http port (other origins for the end-to-end checks). Each listens on both loopback addresses."""

from __future__ import annotations

import errno
import socket
import ssl
import threading
from dataclasses import dataclass, field
from http.server import ThreadingHTTPServer
from pathlib import Path

from .site import Service, handler_for


class PortBusy(RuntimeError):
    pass


class _Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 64
    tls: ssl.SSLContext | None = None

    def finish_request(self, request, client_address) -> None:  # noqa: ANN001 (base class signature)
        # The TLS handshake runs on the connection's own thread, so one slow client holds up no other.
        if self.tls is None:
            super().finish_request(request, client_address)
            return
        try:
            secure = self.tls.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        try:
            super().finish_request(secure, client_address)
        finally:
            secure.close()

    def handle_error(self, request, client_address) -> None:  # noqa: ANN001 (base class signature)
        # Pages that go away mid-response (navigation, a closed window) are not worth a stack trace.
        pass


class _Server6(_Server):
    address_family = socket.AF_INET6

    def server_bind(self) -> None:
        self.socket.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
        super().server_bind()


@dataclass
class Listeners:
    servers: list[ThreadingHTTPServer] = field(default_factory=list)
    threads: list[threading.Thread] = field(default_factory=list)

    def close(self) -> None:
        for server in self.servers:
            server.shutdown()
            server.server_close()
        for thread in self.threads:
            thread.join(timeout=5)


def _tls_context(cert: Path, key: Path) -> ssl.SSLContext:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(certfile=str(cert), keyfile=str(key))
    return context


def _bind(server_class: type[_Server], address: str, port: int, handler: type) -> _Server | None:
    try:
        return server_class((address, port), handler)
    except OSError as error:
        if error.errno == errno.EADDRINUSE:
            raise PortBusy(f"port {port} on {address} is already in use") from error
        if error.errno in (errno.EADDRNOTAVAIL, errno.EAFNOSUPPORT):
            return None  # no IPv6 loopback on this machine: IPv4 alone serves
        raise


def start(
    service: Service,
    *,
    port: int,
    cert: Path,
    key: Path,
    extra_https_port: int | None = None,
    http_port: int | None = None,
) -> Listeners:
    """Binds every listener (raising PortBusy when a port is taken) and serves each on its own thread."""
    context = _tls_context(cert, key)
    plan = [("https", port, context)]
    if extra_https_port:
        plan.append((f"https:{extra_https_port}", extra_https_port, context))
    if http_port:
        plan.append((f"http:{http_port}", http_port, None))
    listeners = Listeners()
    try:
        for label, number, tls in plan:
            handler = handler_for(service, label)
            for server_class, address in ((_Server, "127.0.0.1"), (_Server6, "::1")):
                server = _bind(server_class, address, number, handler)
                if server is None:
                    continue
                server.tls = tls
                listeners.servers.append(server)
    except BaseException:
        listeners.close()
        raise
    for server in listeners.servers:
        thread = threading.Thread(target=server.serve_forever, name="kestrune-demo", daemon=True)
        thread.start()
        listeners.threads.append(thread)
    return listeners
