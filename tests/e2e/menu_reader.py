#!/usr/bin/python3
"""Prints, as a JSON list, the labels of the items of the context menu that a program shows, read over AT-SPI.

Run with the system interpreter (python3-pyatspi) on the D-Bus session bus of the program, whose accessibility
bridge must be on (NO_AT_BRIDGE unset). Waits up to --timeout seconds for a showing menu of the process --pid;
prints null when none shows.

    /usr/bin/python3 tests/e2e/menu_reader.py --pid 1234
"""

from __future__ import annotations

import argparse
import json
import time

import pyatspi


def showing_menus(node, depth=0):
    """Menus that are showing, under `node` (a popup menu is a window of its own, a menu inside it)."""
    if node is None or depth > 12:
        return []
    found = []
    try:
        role = node.getRole()
        showing = node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:  # gone meanwhile
        return []
    if role in (pyatspi.ROLE_MENU, pyatspi.ROLE_POPUP_MENU) and showing:
        found.append(node)
    try:
        children = [node.getChildAtIndex(i) for i in range(node.childCount)]
    except Exception:
        return found
    for child in children:
        found.extend(showing_menus(child, depth + 1))
    return found


def items_of(menu):
    labels = []
    for i in range(menu.childCount):
        item = menu.getChildAtIndex(i)
        if item is None:
            continue
        if item.getRole() == pyatspi.ROLE_SEPARATOR:
            continue
        if item.name:
            labels.append(item.name)
    return labels


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--pid", type=int, required=True)
    parser.add_argument("--timeout", type=float, default=8)
    options = parser.parse_args()
    deadline = time.monotonic() + options.timeout
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            application = desktop.getChildAtIndex(i)
            try:
                if application is None or application.get_process_id() != options.pid:
                    continue
            except Exception:
                continue
            menus = [menu for menu in showing_menus(application) if menu.childCount > 0]
            if menus:
                print(json.dumps(items_of(menus[-1])))
                return
        time.sleep(0.2)
    print("null")


if __name__ == "__main__":
    main()
