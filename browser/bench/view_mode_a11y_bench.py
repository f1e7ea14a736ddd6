"""How long the window answers nothing when the view mode changes on a big
tree that a screen reader has read once: the Python documentation's
genindex-all.html expanded (17,267 rows), every row's name read through the
accessibility bus, the reader listening to state and name changes; then View
> URL, timed until the root's first link reads out its URL, and
back to View > Hyperlink: each menu item pressed through the bus, as a
reader presses it.

  scripts/loopback-only browser/windows/tests/e2e/lumetra_e2e.sh build/bin/lumetra \\
      build/bin/corvane-reg . browser/bench/view_mode_a11y_bench.py

The pages link www.python.org: only loopback is up, so its lookup fails at
once, and the box that says so is answered Yes (other servers are not asked).
"""
import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import Atspi, GLib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "windows", "tests", "e2e"))
import lumetra_e2e as e2e  # noqa: E402

LUMETRA, SITE, CORVANE_REG = sys.argv[1:4]
DOCS = "/usr/share/doc/python3.11/html"
PAGE = "genindex-all.html"
SERVER = "HKLM\\SOFTWARE\\Tobrin\\WebServer\\CurrentVersion"
KEYSYM_PLUS = 0x2B


def store(path):
    env = dict(os.environ, CORVANE_REGISTRY=path)
    for args in (["add", SERVER, "/v", "TCP Port", "/t", "REG_DWORD", "/d", "80", "/f"],
                 ["add", SERVER + "\\DocMap", "/v", "/", "/d", DOCS + "/", "/f"],
                 ["add", SERVER + "\\DirIndex", "/v", "IndexDoc", "/d", "index.html", "/f"],
                 ["add", SERVER + "\\TypeMap", "/v", ".html", "/d", "text/html", "/f"],
                 ["add", "HKLM\\SOFTWARE\\Quennell\\Lumetra\\CurrentVersion", "/f"]):
        subprocess.run([CORVANE_REG] + args, env=env, check=True, capture_output=True)
    return env


def menu_item(frame, name):
    bars = e2e.descendants(frame, pyatspi.ROLE_MENU_BAR)
    items = [i for i in e2e.descendants(bars[0], pyatspi.ROLE_MENU_ITEM) if i.name.replace("&", "") == name]
    return items[0]


def timed_view_mode(frame, tree, name, as_url):
    """Seconds from View > `name` pressed, as a reader presses a menu item,
    to the root's first link reading out its URL (or its link as written)."""
    item = menu_item(frame, name)
    started = time.monotonic()
    Atspi.set_timeout(120000, -1)  # the press is answered once the window answers again
    try:
        e2e.press(item)
    except GLib.Error:
        pass
    finally:
        Atspi.set_timeout(e2e.DEFAULT_TIMEOUT_MS, -1)
    e2e.wait_for("the new view mode", lambda: tree.getChildAtIndex(1).name.startswith("http://") == as_url, 120)
    return time.monotonic() - started


def main():
    if not os.path.exists(os.path.join(DOCS, PAGE)):
        print("SKIP: python3.11-doc is not installed")
        return
    env = store(os.path.join(os.environ["TMPDIR"], "docs.db"))
    heard = []
    listener = lambda event: heard.append(event.type)  # noqa: E731
    pyatspi.Registry.registerEventListener(listener, "object:state-changed", "object:property-change:accessible-name")
    lumetra = subprocess.Popen([LUMETRA, "http://localhost/" + PAGE], env=env)
    try:
        app = e2e.wait_for("Lumetra on the accessibility bus", e2e.application, 60)
        e2e.DEBUG_STATE = lambda: [(app.getChildAtIndex(i).getRoleName(), app.getChildAtIndex(i).name,
                                    [label.name for label in e2e.descendants(app.getChildAtIndex(i), pyatspi.ROLE_LABEL)])
                                   for i in range(app.childCount)]
        frame = e2e.wait_for("the main window", lambda: [w for w in e2e.descendants(app, pyatspi.ROLE_FRAME)
                                                         if w.name.startswith("Corvane Lumetra - ")], 90)[0]
        tree = e2e.wait_for("the tree", lambda: e2e.trees(app), 30)[0]
        e2e.wait_for("the root row", lambda: tree.childCount > 0, 30)
        e2e.select_root(frame, tree)
        e2e.key(KEYSYM_PLUS)
        e2e.wait_for("the index's rows", lambda: (e2e.answer_boxes(app, "Yes"), tree.childCount > 17000)[1], 120)
        count = tree.childCount
        started = time.monotonic()
        names = [tree.getChildAtIndex(i).name for i in range(count)]
        read = time.monotonic() - started
        to_url = timed_view_mode(frame, tree, "URL", True)
        to_link = timed_view_mode(frame, tree, "Hyperlink", False)
        print("rows %d (read by the reader in %.1f s, %d names); view mode to URL %.2f s, back to Hyperlink %.2f s"
              % (count, read, len(names), to_url, to_link))
    finally:
        e2e.stop(lumetra)


main()
