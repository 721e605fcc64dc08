"""Outcome of every check: passed, failed, or not exercised here."""

from __future__ import annotations

import contextlib
import sys
import traceback
from dataclasses import dataclass

class CheckFailed(AssertionError):
    pass


class NotExercised(Exception):
    """The situation could not be set up here (no such origin reachable, no drop target); not a fault."""


@dataclass
class Row:
    name: str
    status: str
    detail: str


class Report:
    def __init__(self, verbose: bool = True) -> None:
        self.rows: list[Row] = []
        self.verbose = verbose

    def add(self, name: str, status: str, detail: str = "") -> None:
        row = Row(name, status, detail)
        self.rows.append(row)
        if self.verbose:
            line = f"[{status:^13}] {name}"
            if detail and status != "PASS":
                line += f"\n{'':16}{detail}"
            print(line, flush=True)

    @contextlib.contextmanager
    def check(self, name: str):
        try:
            yield
        except NotExercised as reason:
            self.add(name, "NOT EXERCISED", str(reason))
        except CheckFailed as reason:
            self.add(name, "FAIL", str(reason))
        except Exception as error:  # a fault of the driver or of the application: report, go on
            detail = "".join(traceback.format_exception_only(type(error), error)).strip()
            self.add(name, "FAIL", f"{detail}\n{traceback.format_exc(limit=3)}")
        else:
            self.add(name, "PASS")

    def count(self, status: str) -> int:
        return sum(1 for row in self.rows if row.status == status)

    def summary(self, out=sys.stdout) -> None:
        print("\n==== end-to-end summary ====", file=out)
        for status in ("PASS", "FAIL", "NOT EXERCISED"):
            print(f"{status:>14}: {self.count(status)}", file=out)
        for row in self.rows:
            if row.status != "PASS":
                print(f"  {row.status}: {row.name}: {row.detail.splitlines()[0] if row.detail else ''}", file=out)
        out.flush()


# --- expectations on invoke outcomes ({ok, value} or {ok: false, error}) --------------------------------
def _describe(outcome: object) -> str:
    return repr(outcome)[:400]


def _reported(outcome: object, what: str) -> dict:
    if not isinstance(outcome, dict) or "ok" not in outcome:
        raise CheckFailed(f"{what}: the page reported no outcome ({_describe(outcome)})")
    if outcome.get("noBridge"):
        raise CheckFailed(f"{what}: window.kestruneDesktop is missing on the page")
    return outcome


def value(outcome: object, what: str) -> object:
    """The reply value of a call that must succeed."""
    outcome = _reported(outcome, what)
    if not outcome["ok"]:
        raise CheckFailed(f"{what}: expected a reply, got the error {outcome.get('error')!r}")
    return outcome.get("value")


def error(outcome: object, what: str, expected: str | None = None) -> str:
    """The error of a call that must fail; with `expected`, exactly that message."""
    outcome = _reported(outcome, what)
    if outcome["ok"]:
        raise CheckFailed(f"{what}: expected an error, got the reply {outcome.get('value')!r}")
    if outcome.get("timeout"):
        raise CheckFailed(f"{what}: no reply at all ({outcome.get('error')})")
    if outcome.get("errorType"):
        raise CheckFailed(f"{what}: the promise was rejected with a {outcome['errorType']}, not a string")
    message = outcome.get("error")
    if expected is not None and message != expected:
        raise CheckFailed(f"{what}: expected the error {expected!r}, got {message!r}")
    return message


def equal(actual: object, expected: object, what: str) -> None:
    if actual != expected:
        raise CheckFailed(f"{what}: expected {expected!r}, got {actual!r}")


def true(condition: bool, what: str) -> None:
    if not condition:
        raise CheckFailed(what)
