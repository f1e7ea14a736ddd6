"""Lumetra's property sheet on the demo's private folder, driven through the
accessibility tree: on the Access page a protected path, a class and a group
are added, the sheet is closed, and the store is read back with corvane-reg."""
import os
import subprocess
import sys

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lumetra_e2e as e2e  # noqa: E402  (its helpers; it runs nothing on import)
import on_screen  # noqa: E402

LUMETRA, SITE, CORVANE_REG = sys.argv[1:4]
KEYSYM_PLUS = 0x2B
KEYCODE_ALT, KEYCODE_RETURN = 64, 36
SERVER = "HKLM\\SOFTWARE\\Tobrin\\WebServer\\CurrentVersion"


def named(root, role, name):
    """The controls of that name that are drawn (a hidden one is on the bus too)."""
    return [n for n in e2e.descendants(root, role) if n.name.replace("&", "") == name and on_screen.is_shown(n)]


def dialog(app, name):
    e2e.DEBUG_STATE = lambda: [d.name for d in e2e.descendants(app, pyatspi.ROLE_DIALOG)]
    found = e2e.wait_for("the " + name + " dialog", lambda: [d for d in e2e.descendants(app, pyatspi.ROLE_DIALOG)
                                                           if d.name == name])[0]
    on_screen.drawn(found, name + " dialog", e2e.fail)
    return found


def query(key):
    return subprocess.run([CORVANE_REG, "query", key, "/s"], capture_output=True, text=True).stdout


def main():
    lumetra = subprocess.Popen([LUMETRA])
    try:
        app = e2e.wait_for("Lumetra on the accessibility bus", e2e.application)
        frame = e2e.main_window(app)
        tree = e2e.first_tree(app)
        e2e.select_root(frame, tree)
        e2e.key(KEYSYM_PLUS)

        def private_cell():
            e2e.answer_boxes(app, "No")
            cells = [c for c in e2e.descendants(tree, pyatspi.ROLE_TABLE_CELL) if c.name.startswith("private")]
            return cells[0] if cells else None

        e2e.click(e2e.wait_for("the private folder's row", private_cell, 60))
        e2e.wait_for("the private folder selected", lambda: "selected" in e2e.states(private_cell()), 5)
        # Alt+Enter: Properties.
        pyatspi.Registry.generateKeyboardEvent(KEYCODE_ALT, None, pyatspi.KEY_PRESS)
        pyatspi.Registry.generateKeyboardEvent(KEYCODE_RETURN, None, pyatspi.KEY_PRESSRELEASE)
        pyatspi.Registry.generateKeyboardEvent(KEYCODE_ALT, None, pyatspi.KEY_RELEASE)
        sheet = e2e.wait_for("the property sheet", lambda: [d for d in e2e.descendants(app, pyatspi.ROLE_DIALOG)
                                                           if d.name.startswith("Properties for ")])[0]
        tab = e2e.wait_for("the Access tab", lambda: named(sheet, pyatspi.ROLE_PAGE_TAB, "Access"))[0]
        e2e.click(tab)
        e2e.wait_for("the protected paths", lambda: [c for c in e2e.descendants(sheet, pyatspi.ROLE_COMBO_BOX)
                                                     if on_screen.is_shown(c) and (c.name == "/private/" or "/private/" in
                                                     [i.name for i in e2e.descendants(c, pyatspi.ROLE_LIST_ITEM)])], 10)
        on_screen.drawn(sheet, "sheet on Access", e2e.fail)

        news = named(sheet, pyatspi.ROLE_PUSH_BUTTON, "New...")
        e2e.press_opening_modal(news[0])  # the path's New...
        new_path = dialog(app, "New Protected Path")
        e2e.press(named(new_path, pyatspi.ROLE_PUSH_BUTTON, "OK")[0])
        # The demo's /private/ (deny, then allow) has the realm Staff too, and
        # its lower list holds "all" as well: the new path (allow, then deny)
        # is shown when the upper caption is the allow list's.
        e2e.wait_for("the new path shown", lambda: {"Realm: Staff", "Allow classes:"} <= {t.name for t in e2e.descendants(
            sheet, pyatspi.ROLE_LABEL) if on_screen.is_shown(t)}, 10)

        # Clicking the upper class list's entry makes that list the active one.
        upper_entry = e2e.wait_for("the upper list's entry", lambda: [
            i for i in e2e.descendants(sheet, pyatspi.ROLE_LIST_ITEM) if i.name == "all" and on_screen.is_shown(i)], 5)[0]
        e2e.press(upper_entry)
        e2e.wait_for("the upper list's entry chosen", lambda: "selected" in e2e.states(upper_entry), 5)
        news = named(sheet, pyatspi.ROLE_PUSH_BUTTON, "New...")  # the path's, then the class's
        e2e.wait_for("the class New... enabled", lambda: "enabled" in e2e.states(news[-1]), 5)
        e2e.press_opening_modal(news[-1])
        new_class = dialog(app, "New Allow Class")
        entry = e2e.wait_for("the class field", lambda: e2e.descendants(new_class, pyatspi.ROLE_TEXT), 5)[0]
        entry.queryEditableText().setTextContents("badhost.example.org")
        e2e.press(named(new_class, pyatspi.ROLE_PUSH_BUTTON, "OK")[0])

        e2e.press_opening_modal(named(sheet, pyatspi.ROLE_PUSH_BUTTON, "Add...")[0])
        users = dialog(app, "Available Users & Groups")
        group = e2e.wait_for("the group editors", lambda: [i for i in e2e.descendants(users, pyatspi.ROLE_LIST_ITEM)
                                                          if i.name == "[editors]" and on_screen.is_shown(i)], 5)[0]
        e2e.press(group)
        e2e.wait_for("the group chosen", lambda: "selected" in e2e.states(group), 5)
        e2e.press(named(users, pyatspi.ROLE_PUSH_BUTTON, "Add")[0])

        close = e2e.wait_for("OK become Close", lambda: named(sheet, pyatspi.ROLE_PUSH_BUTTON, "Close"), 5)[0]
        e2e.press(close)
        e2e.wait_for("the sheet closed", lambda: not [d for d in e2e.descendants(app, pyatspi.ROLE_DIALOG)
                                                     if d.name.startswith("Properties for ")], 10)

        base = SERVER + "\\Access\\Basic\\/private"
        listing = query(base)
        wanted = [
            "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Tobrin\\WebServer\\CurrentVersion\\Access\\Basic\\/private\n"
            "    Order    REG_BINARY    01000000\n",
            "\\Access\\Basic\\/private\\*allow\n    0001    REG_SZ    all\n    0002    REG_SZ    badhost.example.org\n",
            "\\Access\\Basic\\/private\\*deny\n\n",
            "\\Access\\Basic\\/private\\Staff\n    0001    REG_SZ    group editors\n",
        ]
        for text in wanted:
            if text not in listing:
                e2e.fail("the store lacks %r; it holds:\n%s" % (text, listing))
        if "    RevNumber    REG_BINARY    02000000\n" not in query(SERVER):
            e2e.fail("RevNumber was not advanced:\n" + query(SERVER))
        print("PASS: a protected path, a class and a group were added on the Access page")
    finally:
        e2e.stop(lumetra)


main()
