#!/usr/bin/env python3
"""The local stand-in for the KESTRUNE service: serves the demo page at https://localhost:<port>/kestrune.

    demo/serve.py --cert build/dev/demo-tls/cert.pem --key build/dev/demo-tls/key.pem

Python 3 standard library only. Stops on Ctrl+C or SIGTERM.
"""

from __future__ import annotations

import argparse
import signal
import sys
import threading
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from kestrune_service.listeners import PortBusy, start  # noqa: E402
from kestrune_service.samples import build_catalogue  # noqa: E402
from kestrune_service.site import Service  # noqa: E402


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cert", type=Path, required=True, help="PEM certificate for the service host")
    parser.add_argument("--key", type=Path, required=True, help="PEM private key of the certificate")
    parser.add_argument("--port", type=int, default=8443, help="https port (default 8443)")
    parser.add_argument("--quiet", action="store_true", help="do not log each request")
    options = parser.parse_args()

    for file in (options.cert, options.key):
        if not file.is_file():
            parser.error(f"{file} does not exist (configure the dev preset once to make the certificate)")

    service = Service(catalogue=build_catalogue(), quiet=options.quiet)
    try:
        listeners = start(service, port=options.port, cert=options.cert, key=options.key)
    except PortBusy as error:
        print(f"kestrune demo: {error}; stop whatever uses it and try again", file=sys.stderr)
        return 2

    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    print(f"KESTRUNE demo service on https://localhost:{options.port}/kestrune", file=sys.stderr, flush=True)
    stop.wait()
    listeners.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
