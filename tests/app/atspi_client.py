#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 The Tarnelo developers
# Reads and drives a program over the desktop's accessibility bus (AT-SPI), as a screen reader
# does; the end-to-end tests call it. Debian's python3-pyatspi, on the session bus it is given.
#
#   atspi_client.py tree APP            every object of APP's windows, one a line:
#                                       depth, role, name, description and whether it shows,
#                                       separated by tabs
#   atspi_client.py press APP NAME      performs the "Press" action of the shown object NAME
#
# APP is the program's name on the bus; the script waits up to 20 seconds for it to appear.
# It ends with 0 when done, 1 when the program or the object is not there.
import sys
import time

import pyatspi


def find_app(name):
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == name and app.childCount > 0:
                return app
        time.sleep(0.1)
    return None


def walk(obj, depth=0):
    yield depth, obj
    for i in range(obj.childCount):
        child = obj.getChildAtIndex(i)
        if child is not None:
            yield from walk(child, depth + 1)


def showing(obj):
    return obj.getState().contains(pyatspi.STATE_SHOWING)


def clean(text):
    return (text or "").replace("\t", " ").replace("\n", " ")


def main(argv):
    if len(argv) < 3 or argv[1] not in ("tree", "press"):
        print("usage: atspi_client.py tree APP | press APP NAME", file=sys.stderr)
        return 2
    app = find_app(argv[2])
    if app is None:
        print(f"no program {argv[2]} on the accessibility bus", file=sys.stderr)
        return 1
    if argv[1] == "tree":
        for depth, obj in walk(app):
            print("\t".join([str(depth), obj.getRoleName(), clean(obj.name),
                             clean(obj.description), "shown" if showing(obj) else "hidden"]))
        return 0
    for _, obj in walk(app):
        if obj.name != argv[3] or not showing(obj):
            continue
        action = obj.queryAction()
        for i in range(action.nActions):
            if action.getName(i) == "Press":
                return 0 if action.doAction(i) else 1
    print(f"no shown object {argv[3]} to press", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
