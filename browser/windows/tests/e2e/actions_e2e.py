"""Lumetra's Open on the demo's missing page, driven through the
accessibility tree: the New Document dialog shows, the wizard is chosen, and
the wizard (a recording program in its place) is started on the page."""
import os
import subprocess
import sys
import time

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lumetra_e2e as e2e  # noqa: E402  (its helpers; it runs nothing on import)
import on_screen  # noqa: E402

LUMETRA, SITE, CORVANE_REG, RECORDER = sys.argv[1:5]
KEYSYM_PLUS, KEYSYM_RETURN = 0x2B, 0xFF0D
WIZARD_KEY = "HKLM\\SOFTWARE\\Quennell\\Lumetra\\CurrentVersion\\Wizards\\text/html\\What's New Wizard"


def records(folder):
    found = []
    for name in os.listdir(folder):
        if name.endswith(".rec"):
            with open(os.path.join(folder, name), "rb") as record:
                found.append(record.read().split(b"\0"))
    return found


def main():
    folder = os.path.join(os.environ["TMPDIR"], "records")
    os.makedirs(folder)
    os.environ["CORVANE_RECORD_DIR"] = folder
    # The registered wizard, Kestrin's entry, now runs the recording program.
    subprocess.run([CORVANE_REG, "add", WIZARD_KEY, "/v", "CommandLine", "/d", RECORDER + " %s", "/f"],
                   check=True, stdout=subprocess.DEVNULL)

    lumetra = subprocess.Popen([LUMETRA])
    try:
        app = e2e.wait_for("Lumetra on the accessibility bus", e2e.application)
        frame = e2e.main_window(app)
        tree = e2e.first_tree(app)
        e2e.select_root(frame, tree)
        e2e.key(KEYSYM_PLUS)

        def missing_cell():
            e2e.answer_boxes(app, "No")
            cells = [c for c in e2e.descendants(tree, pyatspi.ROLE_TABLE_CELL) if c.name == "missing.html"]
            return cells[0] if cells else None

        cell = e2e.wait_for("the missing page's row", missing_cell, 60)
        e2e.click(cell)
        e2e.wait_for("the missing page selected", lambda: "selected" in e2e.states(missing_cell()), 5)
        e2e.key(KEYSYM_RETURN)

        dialog = e2e.wait_for("the New Document dialog", lambda: [w for w in e2e.descendants(app, pyatspi.ROLE_DIALOG)
                                                                 if w.name == "New Document"])[0]
        on_screen.drawn(dialog, "New Document dialog", e2e.fail)
        radios = e2e.wait_for("the dialog's choices", lambda: {
            b.name.replace("&", ""): b for role in (pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_CHECK_BOX)
            for b in e2e.descendants(dialog, role) if on_screen.is_shown(b)}, 10)
        if set(radios) != {"Ask Editor to Create a New Document", "Create a New Document Using a Wizard"}:
            e2e.fail("the dialog's choices are %r" % sorted(radios))
        ask = radios["Ask Editor to Create a New Document"]
        use = radios["Create a New Document Using a Wizard"]
        if "checked" not in e2e.states(ask) or "checked" in e2e.states(use):
            e2e.fail("the dialog did not start on Ask Editor")
        e2e.press(use)
        e2e.wait_for("the wizard chosen", lambda: "checked" in e2e.states(use), 5)
        # Pressed through the bus as by a click: the wizard list can be used now.
        e2e.wait_for("the wizard list enabled", lambda: all(
            "sensitive" in e2e.states(w) for w in e2e.descendants(dialog, pyatspi.ROLE_LIST)), 5)
        entries = [c.name for c in e2e.descendants(dialog, pyatspi.ROLE_LIST_ITEM)]
        if entries != ["What's New Wizard"]:
            e2e.fail("the wizard list holds %r" % entries)
        e2e.press([b for b in e2e.descendants(dialog, pyatspi.ROLE_PUSH_BUTTON)
                   if b.name.replace("&", "") == "OK" and on_screen.is_shown(b)][0])

        started = e2e.wait_for("the wizard's start", lambda: records(folder), 15)[0]
        words = [w.decode() for w in started[2:] if w]
        page = os.path.join(SITE, "missing.html")
        if words != [RECORDER, page]:
            e2e.fail("the wizard got %r, not %r" % (words, [RECORDER, page]))
        print("PASS: Open on the missing page offered the wizard, which was started on", page)
    finally:
        e2e.stop(lumetra)


main()
