"""Find Node through the accessibility tree: the toolbar's Find button opens
the dialog, Broken checked alone finds the demo site's missing page with its
row selected and every row above it expanded, and Find Next goes on until it
says that nothing further matches."""
import os
import subprocess
import sys

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lumetra_e2e as h  # noqa: E402  (its helpers; it runs nothing on import)
import on_screen  # noqa: E402

LUMETRA, SITE = sys.argv[1], sys.argv[2]
fail, wait_for, rows, trees = h.fail, h.wait_for, h.rows, h.trees
descendants, states, press, click = h.descendants, h.states, h.press, h.click
press_opening_modal, application = h.press_opening_modal, h.application

FIND_CAPTIONS = ("Find Node", "Find Next")


def message_boxes(app):
    """(caption, texts) of every open box that is not one of ours to keep."""
    found = []
    for i in range(app.childCount):
        window = app.getChildAtIndex(i)
        if window is not None and window.getRole() in (pyatspi.ROLE_ALERT, pyatspi.ROLE_DIALOG):
            found.append((window, window.name, [label.name for label in descendants(window, pyatspi.ROLE_LABEL)]))
    return found


def answer_other_boxes(app):
    # The demo's external site cannot be looked up here: keep checking.
    for window, name, _ in message_boxes(app):
        if name in FIND_CAPTIONS or name == "":
            continue
        for button in descendants(window, pyatspi.ROLE_PUSH_BUTTON):
            if button.name.replace("&", "") in ("No", "OK"):
                press(button)
                break


def selected_row(tree):
    chosen = [(name, st) for name, st in rows(tree) if "selected" in st]
    return chosen[0][0] if chosen else None


def selected_index(tree):
    chosen = [i for i, (_, st) in enumerate(rows(tree)) if "selected" in st]
    return chosen[0] if chosen else -1


def toolbar_button(frame, name):
    buttons = [b for b in descendants(frame, pyatspi.ROLE_PUSH_BUTTON) if b.name == name and on_screen.is_shown(b)]
    if not buttons:
        fail("no toolbar button %r in %r" % (name, [b.name for b in descendants(frame, pyatspi.ROLE_PUSH_BUTTON)]))
    return buttons[0]


def not_found_box(app, caption):
    for window, name, texts in message_boxes(app):
        if name == caption and any("was not found" in t for t in texts):
            return window, texts
    return None


def main():
    lumetra = subprocess.Popen([LUMETRA])
    try:
        app = wait_for("Lumetra on the accessibility bus", application)
        h.DEBUG_STATE = lambda: ([(n, sorted(st)) for n, st in rows(trees(app)[0]) if "selected" in st],
                                    [(name, texts) for _, name, texts in message_boxes(app)])
        frame = h.main_window(app)
        tree = h.first_tree(app)
        h.select_root(frame, tree)

        # Find Node from the toolbar; Broken checked, no text.
        press_opening_modal(toolbar_button(frame, "Find Node"))
        dialog = wait_for("the Find Node dialog", lambda: [w for w in descendants(app, pyatspi.ROLE_DIALOG)
                                                           if w.name == "Find Node"])[0]
        on_screen.drawn(dialog, "Find Node dialog", fail)
        find = [b for b in descendants(dialog, pyatspi.ROLE_PUSH_BUTTON)
                if b.name.replace("&", "") == "Find" and on_screen.is_shown(b)][0]
        if "enabled" in states(find) and "sensitive" in states(find):
            fail("Find is available before anything is asked for")
        broken = [c for c in descendants(dialog, pyatspi.ROLE_CHECK_BOX)
                  if c.name.replace("&", "") == "Broken" and on_screen.is_shown(c)][0]
        press(broken)
        wait_for("Find available once Broken is checked", lambda: "sensitive" in states(find), 5)
        press(find)

        def found():
            answer_other_boxes(app)
            if not_found_box(app, "Find Node"):
                fail("Find Node found nothing")
            return selected_row(tree) == "missing.html"

        wait_for("the missing page selected", found, 60)
        # Every row above it on its way down is expanded: about.html, the
        # guide and the page it links back to.
        shown = rows(tree)
        index = selected_index(tree)
        level_rows = [(name, st) for name, st in shown[:index] if "expanded" in st]
        names = [name for name, _ in level_rows]
        for ancestor in ("http://localhost/", "about.html", "docs/guide.html", "../index.html"):
            if ancestor not in names:
                fail("%s is not expanded above the missing page: %r" % (ancestor, names))

        # Find Next goes on after the selected row, every time further down,
        # and ends with the box that says nothing further matches.
        next_button = toolbar_button(frame, "Find Next Node")
        for _ in range(8):
            before = selected_index(tree)
            press_opening_modal(next_button)

            def settled():
                answer_other_boxes(app)
                box = not_found_box(app, "Find Next")
                if box:
                    return ("box", box)
                if selected_index(tree) > before:
                    return ("row", selected_row(tree))
                return None

            kind, what = wait_for("Find Next to end", settled, 60)
            if kind == "box":
                window, texts = what
                if "The string '' was not found" not in texts:
                    fail("not-found box says %r" % texts)
                press([b for b in descendants(window, pyatspi.ROLE_PUSH_BUTTON)
                       if b.name.replace("&", "") == "OK"][0])
                print("PASS: Find by Broken selected the missing page under its expanded rows; "
                      "Find Next reported the end")
                return
        fail("Find Next never reached the end of the tree")
    finally:
        h.stop(lumetra)


main()
