"""A row dragged onto another program's window: without Shift that window
gets the row's file; with Shift held through the drag, or pressed only once
the pointer is over that window, its URL."""
import os
import subprocess
import sys
import time

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lumetra_e2e as e2e  # noqa: E402  (its helpers; it runs nothing on import)
import on_screen  # noqa: E402

LUMETRA, SITE, CORVANE_REG, RECEIVER = sys.argv[1:5]
KEYSYM_PLUS = 0x2B
KEYCODE_SHIFT = 50
RECEIVER_AT = (820, 300)  # the receiver's top left, right of Lumetra's 800 pixels; it is 200 square
MOVE_STEPS = 12


def receiver_window():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == "lumetra_drop_receiver":
            windows = [app.getChildAtIndex(w) for w in range(app.childCount)]
            shown = [w for w in windows if w is not None and w.name == "Drop receiver" and on_screen.is_shown(w)]
            if shown:
                return shown[0]
    return None


def drag(cell, target, shift_from):
    """Drags the row onto the target; Shift goes down before the press
    (shift_from 0), before the move of that number, or never (None)."""
    x, y, width, height = on_screen.extents(cell)
    start = (x + min(width // 2, 40), y + height // 2)
    tx, ty, tw, th = on_screen.extents(target)
    end = (tx + tw // 2, ty + th // 2)
    try:
        pyatspi.Registry.generateMouseEvent(start[0], start[1], "abs")
        for step in range(0, MOVE_STEPS + 1):
            if step == shift_from:
                pyatspi.Registry.generateKeyboardEvent(KEYCODE_SHIFT, None, pyatspi.KEY_PRESS)
            if step == 0:
                pyatspi.Registry.generateMouseEvent(start[0], start[1], "b1p")
                continue
            pyatspi.Registry.generateMouseEvent(start[0] + (end[0] - start[0]) * step // MOVE_STEPS,
                                                start[1] + (end[1] - start[1]) * step // MOVE_STEPS, "abs")
            time.sleep(0.05)  # a hand's pace: the drag follows the pointer from move to move
        pyatspi.Registry.generateMouseEvent(end[0], end[1], "b1r")
    finally:
        if shift_from is not None:
            pyatspi.Registry.generateKeyboardEvent(KEYCODE_SHIFT, None, pyatspi.KEY_RELEASE)


def main():
    output = os.path.join(os.environ.get("TMPDIR", "/tmp"), "dropped.txt")
    lumetra = subprocess.Popen([LUMETRA])
    receiver = subprocess.Popen([RECEIVER, output, str(RECEIVER_AT[0]), str(RECEIVER_AT[1])])
    try:
        app = e2e.wait_for("Lumetra on the accessibility bus", e2e.application)
        frame = e2e.main_window(app)
        tree = e2e.first_tree(app)
        e2e.select_root(frame, tree)
        e2e.key(KEYSYM_PLUS)

        def news_cell():
            e2e.answer_boxes(app, "No")
            cells = [c for c in e2e.descendants(tree, pyatspi.ROLE_TABLE_CELL)
                     if c.name == "news.txt" and on_screen.is_shown(c)]
            return cells[0] if cells else None

        cell = e2e.wait_for("the news.txt row", news_cell, 60)
        target = e2e.wait_for("the drop receiver's window", receiver_window, 20)
        on_screen.drawn(target, "drop receiver", e2e.fail)
        file_url = "file://" + os.path.join(os.path.realpath(SITE), "news.txt")
        for shift_from, how, wanted in ((None, "without Shift", file_url),
                                        (0, "with Shift held throughout", "http://localhost/news.txt"),
                                        # Over the other window only: no window of
                                        # Lumetra's hears of the drag's moves there.
                                        (MOVE_STEPS - 1, "with Shift pressed over the target",
                                         "http://localhost/news.txt")):
            if os.path.exists(output):
                os.remove(output)
            drag(cell, target, shift_from)
            e2e.wait_for("the drop of a drag " + how, lambda: os.path.exists(output), 10)
            with open(output) as dropped:
                got = dropped.read().strip()
            if got != wanted:
                e2e.fail("a drag %s dropped %r, not %r" % (how, got, wanted))
        print("PASS: a dragged row drops its file, and with Shift its URL")
    finally:
        receiver.terminate()
        receiver.wait(10)
        e2e.stop(lumetra)


main()
