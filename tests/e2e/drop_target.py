#!/usr/bin/env python3
"""A small window that takes file drops, for the drag-out checks: it accepts text/uri-list either by copying
(the default) or by moving only, and appends one line per completed drop to a log ("drop <uri>") so the driver
can see what another program received.

    drop_target.py --title NAME --log FILE [--move-only] [--geometry X,Y,W,H] [--keep-above] [--hold SECONDS]

With --keep-above the window stays above the others (a window manager may otherwise raise the application's
window over it when the drag starts there), so it can overlap the application's window. With --hold it acts as
a slow program would: it takes the file's address at once ("taken <uri>"), reads the file only SECONDS later
("copied <uri> <bytes>", or "missing <uri>: <why>") and only then tells the source that the drop is complete.
"""

from __future__ import annotations

import argparse
import urllib.parse

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--title", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--move-only", action="store_true")
    parser.add_argument("--geometry", default="1200,100,300,300")
    parser.add_argument("--keep-above", action="store_true")
    parser.add_argument("--hold", type=float, default=0.0, help="seconds between taking a drop and reading it")
    options = parser.parse_args()
    x, y, width, height = (int(part) for part in options.geometry.split(","))
    wanted = Gdk.DragAction.MOVE if options.move_only else Gdk.DragAction.COPY

    def log(line: str) -> None:
        with open(options.log, "a", encoding="utf-8") as out:
            out.write(line + "\n")

    window = Gtk.Window(title=options.title)
    window.set_default_size(width, height)
    window.move(x, y)
    window.set_keep_above(options.keep_above)
    area = Gtk.EventBox()
    area.add(Gtk.Label(label="move-only drop target" if options.move_only else "copy drop target"))
    window.add(area)

    # Handled by hand rather than with gtk_drag_dest_set defaults, so the offered actions decide: a drag that
    # offers only copy finds no move here, and the drop is refused as a real target would refuse it.
    area.drag_dest_set(0, [], 0)
    target = Gdk.Atom.intern("text/uri-list", False)

    def offered(context) -> bool:
        return target in context.list_targets() and bool(context.get_actions() & wanted)

    def on_motion(widget, context, _x, _y, time):
        if offered(context):
            Gdk.drag_status(context, wanted, time)
        else:
            Gdk.drag_status(context, 0, time)
        return True

    def on_drop(widget, context, _x, _y, time):
        if not offered(context):
            log("refused")
            Gtk.drag_finish(context, False, False, time)
            return True
        widget.drag_get_data(context, target, time)
        return True

    def copy(uri: str) -> None:
        try:
            with open(urllib.parse.unquote(urllib.parse.urlsplit(uri).path), "rb") as file:
                log(f"copied {uri} {len(file.read())}")
        except OSError as problem:
            log(f"missing {uri}: {problem}")

    def on_data(widget, context, _x, _y, data, _info, time):
        uris = data.get_uris() or []
        if options.hold <= 0:
            for uri in uris:
                log(f"drop {uri}")
            Gtk.drag_finish(context, bool(uris), False, time)
            return
        for uri in uris:
            log(f"taken {uri}")

        def finish_later() -> bool:
            for uri in uris:
                copy(uri)
            Gtk.drag_finish(context, bool(uris), False, time)
            return GLib.SOURCE_REMOVE

        GLib.timeout_add(int(options.hold * 1000), finish_later)

    area.connect("drag-motion", on_motion)
    area.connect("drag-drop", on_drop)
    area.connect("drag-data-received", on_data)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    log("ready")
    Gtk.main()


if __name__ == "__main__":
    main()
