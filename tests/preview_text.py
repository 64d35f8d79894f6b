#!/usr/bin/python3
"""The text of each Quorvant message dialog on screen, as a screen reader reads it.

Prints one line per running program that shows a dialog: its process id, a
space, and the first line of the dialog's text. Waits up to the given number
of seconds (the first argument) until as many programs as the second
argument show one.
"""
import sys
import time

import pyatspi


def texts(node, out, depth=0):
    if depth > 12:
        return
    try:
        if node.getRoleName() == "text":
            t = node.queryText()
            out.append(t.getText(0, t.characterCount))
        for child in node:
            texts(child, out, depth + 1)
    except Exception:  # an object gone meanwhile
        pass


def dialogs():
    found = {}
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        try:
            if app is None or app.name != "Quorvant":
                continue
            pid = app.get_process_id()
            for window in app:
                if window.getRoleName() != "dialog":
                    continue
                got = []
                texts(window, got)
                if got:
                    found[pid] = got[0].replace("\r", "").split("\n")[0]
        except Exception:
            continue
    return found


def main():
    limit, want = float(sys.argv[1]), int(sys.argv[2])
    end = time.time() + limit
    found = {}
    while time.time() < end:
        found = dialogs()
        if len(found) >= want:
            break
        time.sleep(0.2)
    for pid, first in sorted(found.items()):
        print(pid, first)


main()
