#!/usr/bin/python3
"""The main window as a screen reader sees it over AT-SPI.

Waits for the running program, prints its window's tree (role, name,
description, the labels each object is read with, and which ones are
focusable or switched off), then checks every control the keyboard reaches:
its role, its name, its label and its description. Then presses "В файл"
through its action and checks the list window the same way: its button, the
list, the panel's path and the caret's line. Ends with the counts.
"""
import sys
import time

import pyatspi

APP = "Quorvant"
LIST_WINDOW = "Quorvant - List"
RANGES_WINDOW = "Quorvant - Диапазоны"
# The range patterns' window: role, name, label it is read with, in order.
RANGES = [
    ("text", "Шаблон", "Шаблон:"),
    ("text", "Почему шаблон не принят", None),
    ("text", "Первая ссылка", "Первая:"),
    ("text", "Последняя ссылка", "Последняя:"),
    ("push button", "В файл", None),
    ("push button", "В буфер", None),
    ("push button", "Закрыть", None),
]

# role, name, label it is read with, a piece of its description; in the
# tree's order (the switch is the window's, after both groups). Linux's screen
# readers take a combo box's name from its label, and Qt names it by its
# value; its edit, which has the focus for it, carries the name.
NUMBER = "$1F или 0x1F"


def counter(n):
    name = f"Счетчик {n}: "
    return [
        ("text", name + "начать с", "Начать с ", NUMBER),
        ("text", name + "до", " до ", NUMBER),
        ("text", name + "шаг", "Шаг ", NUMBER),
        ("combo box", name + "цифр", "Цифр ", "нулями"),
        ("combo box", name + "символ", "Символ ", "ссылке"),
    ]


EXPECTED = (
    [
        ("push button", "Взять ссылку из буфера", None, "Взять из буфера"),
        ("text", "Ссылка", "Ссылка:", "http://"),
    ]
    + counter(1)
    + counter(2)
    + [
        ("check box", "Включить счетчик 2", None, None),
        ("push button", "Проверить", None, "Проверить настройки"),
        ("push button", "В файл", None, "окне списка"),
        ("push button", "В буфер", None, "буфер обмена"),
        ("push button", "Выход", None, "Закрыть программу"),
    ]
)
CONTROL_ROLES = {"push button", "text", "combo box", "check box"}

passed = 0
failed = 0


def check(what, ok, detail=""):
    global passed, failed
    if ok:
        passed += 1
    else:
        failed += 1
        print(f"FAIL: {what}" + (f": {detail}" if detail else ""))


def children(acc):
    return [c for c in acc if c is not None]


def labels(acc):
    found = []
    for rel in acc.getRelationSet():
        if rel.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            found += [rel.getTarget(i).name for i in range(rel.getNTargets())]
    return found


def describe(acc):
    state = acc.getState()
    flags = [f for f, s in (("focusable", pyatspi.STATE_FOCUSABLE),) if state.contains(s)]
    if not state.contains(pyatspi.STATE_ENABLED):
        flags.append("off")
    line = f"[{acc.getRoleName()}] {acc.name!r}"
    if acc.description:
        line += f" description={acc.description!r}"
    if labels(acc):
        line += " labelled-by=" + repr(labels(acc))
    if flags:
        line += " (" + ", ".join(flags) + ")"
    return line


def dump(acc, depth=0):
    print("  " * depth + describe(acc))
    for c in children(acc):
        dump(c, depth + 1)


def controls(acc):
    """The controls the keyboard reaches, in the tree's order, not looking
    inside a combo box (its edit and its list belong to it)."""
    found = []
    for c in children(acc):
        role = c.getRoleName()
        if role in CONTROL_ROLES and c.getState().contains(pyatspi.STATE_FOCUSABLE):
            found.append(c)
        elif role not in ("menu bar", "combo box"):
            found += controls(c)
    return found


def spoken_name(acc):
    """The name a screen reader says: for a combo box, its edit's."""
    if acc.getRoleName() == "combo box":
        edits = [c for c in children(acc) if c.getRoleName() == "text"]
        return edits[0].name if edits else ""
    return acc.name


def find(seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        for app in children(pyatspi.Registry.getDesktop(0)):
            if app.name == APP:
                frames = [f for f in children(app) if f.name == APP and f.getRoleName() == "frame"]
                if frames and controls(frames[0]):
                    return frames[0]
        time.sleep(0.2)
    return None


def list_window(seconds, title=LIST_WINDOW):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        for app in children(pyatspi.Registry.getDesktop(0)):
            if app.name == APP:
                for f in children(app):
                    if f.name == title and f.getState().contains(pyatspi.STATE_SHOWING):
                        return f
        time.sleep(0.2)
    return None


def everything(acc):
    found = []
    for c in children(acc):
        found.append(c)
        found += everything(c)
    return found


def check_list_window(frame):
    """The list window of the default settings' 20 links."""
    make = [c for c in controls(frame) if spoken_name(c) == "В файл"]
    if not make:
        check("'В файл' is there to press", False)
        return
    make[0].queryAction().doAction(0)
    pad = list_window(20)
    if pad is None:
        check(f"the window {LIST_WINDOW!r} shows after 'В файл'", False)
        return
    dump(pad)
    got = [(c.getRoleName(), c.name) for c in controls(pad)]
    check("the list window's controls", got == [("push button", "Закрыть"), ("text", "Список ссылок")],
          str(got))
    view = [c for c in controls(pad) if c.name == "Список ссылок"]
    check("the list tells the working file's path",
          bool(view) and view[0].description.endswith("list.txt"),
          repr(view[0].description) if view else "")
    labels_ = [c for c in everything(pad) if c.getRoleName() == "label"]
    names = [c.name for c in labels_]
    check("the panel names the whole path", any(n.endswith("list.txt") and "…" not in n for n in names),
          str(names))
    caret = [c for c in labels_ if c.name.startswith("Строка ")]
    check("the panel names the caret's line", [c.name for c in caret] == ["Строка 1 из 20"], str(names))
    check("the caret's line describes itself",
          bool(caret) and "курсор" in caret[0].description,
          repr(caret[0].description) if caret else "")


def check_ranges_window(frame):
    """The range patterns' window, opened through its menu item."""
    items = [c for c in everything(frame)
             if c.getRoleName() == "menu item" and c.name == "Диапазоны…"]
    if not items:
        check("the menu item 'Диапазоны…' is there", False)
        return
    items[0].queryAction().doAction(0)
    ranges = list_window(20, RANGES_WINDOW)
    if ranges is None:
        check(f"the window {RANGES_WINDOW!r} shows after 'Диапазоны…'", False)
        return
    dump(ranges)
    found = controls(ranges)
    got = [(c.getRoleName(), c.name) for c in found]
    check("the range window's controls", got == [(r, n) for r, n, _ in RANGES], str(got))
    by_name = {c.name: c for c in found}
    for _, name, label in RANGES:
        acc = by_name.get(name)
        if acc is not None and label is not None:
            check(f"{name!r} is read with {label!r}", label in labels(acc), str(labels(acc)))
        if acc is not None and acc.getRoleName() == "push button":
            check(f"{name!r} describes itself", bool(acc.description), repr(acc.description))
    count = [c for c in everything(ranges) if c.getRoleName() == "label" and c.name.startswith("Ссылок:")]
    check("the count names itself and describes itself",
          len(count) == 1 and "ссылок" in count[0].description, str([c.name for c in count]))


def main():
    frame = find(40)
    if frame is None:
        print(f"FAIL: no window {APP!r} on the accessibility bus")
        print("0 passed, 1 failed")
        return 1
    dump(frame)
    found = controls(frame)
    got = [(c.getRoleName(), spoken_name(c)) for c in found]
    want = [(role, name) for role, name, _, _ in EXPECTED]
    check("the controls and their roles, in order", got == want, f"got {got}")
    names = [name for _, name in got]
    check("no two controls share a name", len(set(names)) == len(names), str(names))
    by_name = {spoken_name(c): c for c in found}
    for role, name, label, description in EXPECTED:
        acc = by_name.get(name)
        if acc is None:
            check(f"{name!r} is there", False)
            continue
        if label is not None:
            check(f"{name!r} is read with {label!r}", label in labels(acc), str(labels(acc)))
        if description is not None:
            check(f"{name!r} describes itself", description in acc.description,
                  repr(acc.description))
        # The second counter is switched off at start, and says so.
        off = name.startswith("Счетчик 2")
        check(f"{name!r} is {'off' if off else 'on'}",
              acc.getState().contains(pyatspi.STATE_ENABLED) != off)
    check_list_window(frame)
    check_ranges_window(frame)
    print(f"{passed} passed, {failed} failed")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
