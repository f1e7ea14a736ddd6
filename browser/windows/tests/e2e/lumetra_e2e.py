"""Lumetra driven through the accessibility tree: the rows are read, "+"
expands the selected row, a file written into the site refreshes the tree,
New Tree opens a second window, and Escape stops an expansion that waits on
a server that never answers."""
import os
import socket
import subprocess
import sys
import threading
import time

import pyatspi
from gi.repository import Atspi, GLib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import on_screen  # noqa: E402

LUMETRA, SITE = sys.argv[1], sys.argv[2]
KEYSYM_PLUS, KEYSYM_ESCAPE = 0x2B, 0xFF1B
DEFAULT_TIMEOUT_MS = 25000
DEBUG_STATE = None


def fail(message):
    print("FAIL:", message)
    if DEBUG_STATE:
        print("state:", DEBUG_STATE())
    sys.exit(1)


def wait_for(what, condition, timeout=20.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        try:
            answer = condition()
            if answer:
                return answer
        except Exception:  # a window that went away while it was read
            pass
        time.sleep(0.1)
    fail("timed out waiting for " + what)


def silent_server():
    """A server on 127.0.0.1 that takes connections and never answers;
    it ends with the test (daemon thread, bounded by the test's time)."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    held = []

    def serve():
        listener.settimeout(120)
        try:
            while True:
                held.append(listener.accept()[0])
        except OSError:
            pass

    threading.Thread(target=serve, daemon=True).start()
    return listener.getsockname()[1]


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        child = desktop.getChildAtIndex(i)
        if child is not None and child.name == "Lumetra":
            return child
    return None


def descendants(root, role):
    found = []

    def walk(node, depth):
        if node is None or depth > 20:
            return
        if node.getRole() == role:
            found.append(node)
        for i in range(node.childCount):
            walk(node.getChildAtIndex(i), depth + 1)

    walk(root, 0)
    return found


def states(node):
    return {pyatspi.stateToString(s) for s in node.getState().getStates()}


def rows(tree):
    return [(cell.name, states(cell)) for cell in descendants(tree, pyatspi.ROLE_TABLE_CELL)]


def row_names(tree):
    return [name for name, _ in rows(tree)]


def trees(app):
    return descendants(app, pyatspi.ROLE_TREE)


def press(node):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("press", "Press", "click"):
            action.doAction(i)
            return
    action.doAction(0)


def key(keysym):
    pyatspi.Registry.generateKeyboardEvent(keysym, None, pyatspi.KEY_SYM)


def press_opening_modal(node):
    """Presses a button that opens a modal dialog: the program answers the
    press only when the dialog ends, so the call is not waited for."""
    Atspi.set_timeout(1000, -1)
    try:
        press(node)
    except GLib.Error:
        pass
    finally:
        Atspi.set_timeout(DEFAULT_TIMEOUT_MS, -1)


def answer_boxes(app, button):
    """Answers any message box that is open with `button`; True when one was."""
    answered = False
    for i in range(app.childCount):
        window = app.getChildAtIndex(i)
        if window is not None and window.getRole() in (pyatspi.ROLE_ALERT, pyatspi.ROLE_DIALOG) and window.name != "New Tree":
            for candidate in descendants(window, pyatspi.ROLE_PUSH_BUTTON):
                if candidate.name.replace("&", "") in (button, "OK"):
                    press(candidate)
                    answered = True
                    break
    return answered


def click(node):
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    pyatspi.Registry.generateMouseEvent(box.x + box.width // 2, box.y + box.height // 2, "b1c")


def main_window(app):
    """Lumetra's main window, once it is on the bus."""
    return wait_for("the main window", lambda: [w for w in descendants(app, pyatspi.ROLE_FRAME)
                                               if w.name.startswith("Corvane Lumetra - ")])[0]


def first_tree(app):
    """The first tree window, once its root row shows."""
    tree = wait_for("the first tree", lambda: trees(app))[0]
    wait_for("the root row", lambda: rows(tree))
    return tree


def select_root(frame, tree):
    """Clicks the tree's root row as the user does, which also makes the window active."""
    click(descendants(tree, pyatspi.ROLE_TABLE_CELL)[0])
    wait_for("the active main window", lambda: "active" in states(frame), 5)


def stop(lumetra):
    """Ends the program a run started: asked first, killed after 10 seconds."""
    lumetra.terminate()
    try:
        lumetra.wait(10)
    except subprocess.TimeoutExpired:
        lumetra.kill()


def main():
    port = silent_server()
    with open(os.path.join(SITE, "slow.html"), "w") as page:
        page.write('<html><body><a href="http://127.0.0.1:%d/never.html">never</a></body></html>' % port)

    lumetra = subprocess.Popen([LUMETRA])
    try:
        app = wait_for("Lumetra on the accessibility bus", application)
        global DEBUG_STATE
        DEBUG_STATE = lambda: [[(n, sorted(st)) for n, st in rows(t)][:3] for t in trees(app)] + [
            [label.name for label in descendants(app, pyatspi.ROLE_LABEL)]] + [
            [(app.getChildAtIndex(i).getRoleName(), app.getChildAtIndex(i).name) for i in range(app.childCount)]]
        frame = main_window(app)
        if frame.name != "Corvane Lumetra - http://localhost/":
            fail("main window title " + frame.name)
        first = wait_for("the first tree", lambda: trees(app))[0]

        # The rows are read: the root, selected, with children to show.
        root_name, root_states = wait_for("the root row", lambda: rows(first))[0]
        if root_name != "http://localhost/" or "expandable" not in root_states or "selected" not in root_states:
            fail("root row %r %r" % (root_name, root_states))

        # "+" expands the selected row: one row per link of the home page.
        # The user clicks the row first, which also makes the window active.
        select_root(frame, first)
        key(KEYSYM_PLUS)

        def expanded():
            # The remote links are checked on loopback: no lookup may fail.
            for i in range(app.childCount):
                window = app.getChildAtIndex(i)
                if window is not None and window.name == "DNS Problem":
                    fail("a DNS Problem box while the demo's remote links were checked")
            names = row_names(first)
            return names if len(names) > 1 and "expanded" in rows(first)[0][1] else None

        names = wait_for("the root's children", expanded, 60)
        remote = os.environ["LUMETRA_E2E_REMOTE"]
        for link in ("about.html", "docs/", "missing.html", remote, remote + "moved.html", remote + "gone.html"):
            if link not in names:
                fail("no row %s in %r" % (link, names))
        on_screen.drawn(frame, "main window", fail)
        on_screen.tree_rows_match(first, "first tree expanded", fail)

        # A file written into the site refreshes the tree on its own.
        with open(os.path.join(SITE, "index.html"), "a") as index:
            index.write('<a href="added.html">Added</a>\n')
        wait_for("the new link's row after the refresh",
                 lambda: (answer_boxes(app, "No"), "added.html" in row_names(first))[1], 30)

        # New Tree opens a second window on the URL typed into its dialog.
        press_opening_modal([b for b in descendants(frame, pyatspi.ROLE_PUSH_BUTTON)
                             if b.name == "New Tree" and on_screen.is_shown(b)][0])
        dialog = wait_for("the New Tree dialog", lambda: [w for w in descendants(app, pyatspi.ROLE_DIALOG)
                                                          if w.name == "New Tree"])[0]
        on_screen.drawn(dialog, "New Tree dialog", fail)
        field = descendants(dialog, pyatspi.ROLE_TEXT)[0]
        if field.queryText().getText(0, -1) != "http://localhost/":
            fail("the dialog offers %r" % field.queryText().getText(0, -1))
        field.queryEditableText().setTextContents("http://localhost/slow.html")
        press([b for b in descendants(dialog, pyatspi.ROLE_PUSH_BUTTON)
               if b.name.replace("&", "") == "OK" and on_screen.is_shown(b)][0])
        wait_for("a second tree window", lambda: len(trees(app)) == 2)
        second = [t for t in trees(app) if row_names(t) == ["http://localhost/slow.html"]]
        if not second:
            fail("second window rows %r" % [row_names(t) for t in trees(app)])
        second = second[0]
        wait_for("the title of the second window",
                 lambda: frame.name == "Corvane Lumetra - http://localhost/slow.html")
        on_screen.tree_rows_match(second, "second tree", fail)

        # Escape stops an expansion waiting on a server that never answers,
        # long before its 10-second limit; the window answers meanwhile.
        click(descendants(second, pyatspi.ROLE_TABLE_CELL)[0])
        started = time.monotonic()
        key(KEYSYM_PLUS)
        bar = descendants(frame, pyatspi.ROLE_STATUS_BAR)[0]
        wait_for("the check of the silent server in the status bar", lambda: any(
            "127.0.0.1" in label.name for label in descendants(bar, pyatspi.ROLE_LABEL)), 5)
        key(KEYSYM_ESCAPE)

        def stopped():
            answer_boxes(app, "OK")
            cells = rows(second)
            return len(cells) == 1 and "expanded" not in cells[0][1] and "expandable" in cells[0][1]

        wait_for("the stopped expansion", stopped, 8)
        if time.monotonic() - started > 8:
            fail("the stop took %.1f s" % (time.monotonic() - started))
        print("PASS: rows read, + expanded, the site change refreshed, New Tree opened, Escape stopped")
    finally:
        stop(lumetra)


if __name__ == "__main__":
    main()
