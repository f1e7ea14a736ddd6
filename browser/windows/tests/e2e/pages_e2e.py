"""Every page of Lumetra's property sheet as the user reaches it: opened with
Alt+Enter and each tab clicked in turn, then opened on Access from the row
menu and General clicked after it. A page counts when every control the
page has is showing, and its picture is not blank."""
import os
import subprocess
import sys

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lumetra_e2e as e2e  # noqa: E402  (its helpers; it runs nothing on import)
import on_screen  # noqa: E402

LUMETRA, SITE = sys.argv[1], sys.argv[2]
KEYCODE_ALT, KEYCODE_RETURN = 64, 36
KEYSYM_DOWN, KEYSYM_RIGHT, KEYSYM_RETURN, KEYSYM_PLUS = 0xFF54, 0xFF53, 0xFF0D, 0x2B

# The texts each page shows.
PAGE_TEXTS = {
    "General": ["Link Properties", "Hyperlink:", "Label:", "URL:", "Document Properties", "Title:", "File Name:",
                "Type:", "Size:", "K bytes", "Modified:", "HTML"],
    "Access": ["URL Path:", "New...", "Delete", "Authorized Users & Groups", "Groups are enclosed in []", "Remove",
               "Add...", "Class Restrictions", "Deny, then Allow", "Allow, then Deny"],
    "Diagnostics": ["Line", "Type", "Message"],
    "Activity": ["Days:", "Status", "Request Time", "IP Address"],
    # A link no server is asked about: the three link texts and its marks.
    "General of a mail link": ["Link Properties", "Hyperlink:", "Label:", "URL:", "Document Properties", "MailTo",
                               "Not Verified", "External"],
}
# Controls without a text of their own, by role: how many each page shows.
PAGE_FIELDS = {
    "General": {pyatspi.ROLE_TEXT: 5},
    "Access": {pyatspi.ROLE_COMBO_BOX: 1, pyatspi.ROLE_LIST: 3},
    "Diagnostics": {pyatspi.ROLE_COMBO_BOX: 1, pyatspi.ROLE_LIST: 1},
    "Activity": {pyatspi.ROLE_TEXT: 1, pyatspi.ROLE_LIST: 1},
    "General of a mail link": {pyatspi.ROLE_TEXT: 5},
}


def text_of(node):
    """The name as read out: the bus gives most names without their
    mnemonic marks already, a few with them."""
    name = node.name.strip()
    return name if "&" not in name or " & " in name else name.replace("&", "")


def sheets(app):
    return [d for d in e2e.descendants(app, pyatspi.ROLE_DIALOG) if d.name.startswith("Properties for ")]


def front_page(sheet):
    """The page in front: the one page of the sheet's stack that is showing."""
    stacks = e2e.descendants(sheet, pyatspi.ROLE_LAYERED_PANE)
    pages = [stacks[0].getChildAtIndex(i) for i in range(stacks[0].childCount)] if stacks else []
    shown = [p for p in pages if p is not None and on_screen.is_shown(p)]
    return shown[0] if len(shown) == 1 else None


def missing_on(page, caption):
    """What the page should show and does not (an empty list when all is there)."""
    everything = [n for role in (pyatspi.ROLE_LABEL, pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_CHECK_BOX,
                                 pyatspi.ROLE_PANEL, pyatspi.ROLE_TEXT, pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_LIST)
                  for n in e2e.descendants(page, role)]
    shown = [n for n in everything if on_screen.is_shown(n)]
    texts = {text_of(n) for n in shown}
    missing = [t for t in PAGE_TEXTS[caption] if t not in texts]
    for role, count in PAGE_FIELDS[caption].items():
        have = len([n for n in shown if n.getRole() == role])
        if have < count:
            missing.append("%d of %d %s" % (count - have, count, role))
    return missing


def check_page(app, sheet, caption, how):
    """Waits for the page `caption` in front with all of its controls showing,
    then for its picture not to be blank."""
    def ready():
        page = front_page(sheet)
        return page if page is not None and not missing_on(page, caption) else None

    def explain():
        page = front_page(sheet)
        return "the %s page (%s) lacks %r" % (caption, how, missing_on(page, caption) if page else "its page")

    e2e.DEBUG_STATE = explain
    page = e2e.wait_for("every control of the %s page (%s)" % (caption, how), ready, 10)
    e2e.DEBUG_STATE = None
    on_screen.drawn(page, "page %s, %s" % (caption, how), e2e.fail)


def tab(sheet, caption):
    tabs = [t for t in e2e.descendants(sheet, pyatspi.ROLE_PAGE_TAB) if text_of(t) == caption]
    if not tabs or not on_screen.is_shown(tabs[0]):
        e2e.fail("no tab %s showing" % caption)
    return tabs[0]


def close(app, sheet):
    cancel = [b for b in e2e.descendants(sheet, pyatspi.ROLE_PUSH_BUTTON)
              if text_of(b) == "Cancel" and on_screen.is_shown(b)]
    e2e.press(cancel[0])
    e2e.wait_for("the sheet closed", lambda: not sheets(app), 10)


def main():
    lumetra = subprocess.Popen([LUMETRA])
    try:
        app = e2e.wait_for("Lumetra on the accessibility bus", e2e.application)
        frame = e2e.main_window(app)
        tree = e2e.first_tree(app)
        e2e.select_root(frame, tree)
        on_screen.drawn(frame, "main window", e2e.fail)
        on_screen.tree_rows_match(tree, "tree with its root", e2e.fail)

        # Alt+Enter: Properties, at General; then every tab, clicked.
        pyatspi.Registry.generateKeyboardEvent(KEYCODE_ALT, None, pyatspi.KEY_PRESS)
        pyatspi.Registry.generateKeyboardEvent(KEYCODE_RETURN, None, pyatspi.KEY_PRESSRELEASE)
        pyatspi.Registry.generateKeyboardEvent(KEYCODE_ALT, None, pyatspi.KEY_RELEASE)
        sheet = e2e.wait_for("the property sheet", lambda: sheets(app))[0]
        on_screen.drawn(sheet, "property sheet", e2e.fail)
        check_page(app, sheet, "General", "Alt+Enter")
        for caption in ("Access", "Diagnostics", "Activity", "General"):
            e2e.click(tab(sheet, caption))
            check_page(app, sheet, caption, "its tab clicked")
        close(app, sheet)

        # The row menu's Properties > Access Control...: Access first, then
        # General. A popup menu is not on the bus: it is gone through by keys,
        # as a keyboard user goes (Open..., Properties > General...,
        # Diagnostics..., Access Control...).
        cell = e2e.descendants(tree, pyatspi.ROLE_TABLE_CELL)[0]
        x, y, width, height = on_screen.extents(cell)
        pyatspi.Registry.generateMouseEvent(x + width // 2, y + height // 2, "b3c")
        for keysym in (KEYSYM_DOWN, KEYSYM_DOWN, KEYSYM_RIGHT, KEYSYM_DOWN, KEYSYM_DOWN, KEYSYM_RETURN):
            e2e.key(keysym)
        sheet = e2e.wait_for("the property sheet on Access", lambda: sheets(app))[0]
        check_page(app, sheet, "Access", "from the row menu")
        e2e.click(tab(sheet, "General"))
        check_page(app, sheet, "General", "after Access")
        close(app, sheet)

        # A mail link's sheet: General and Activity, the marks of its state shown.
        e2e.key(KEYSYM_PLUS)

        def mail_cell():
            e2e.answer_boxes(app, "No")
            cells = [c for c in e2e.descendants(tree, pyatspi.ROLE_TABLE_CELL)
                     if c.name.startswith("mailto:") and on_screen.is_shown(c)]
            return cells[0] if cells else None

        e2e.click(e2e.wait_for("the mail link's row", mail_cell, 60))
        e2e.wait_for("the mail link selected", lambda: "selected" in on_screen.states(mail_cell()), 5)
        pyatspi.Registry.generateKeyboardEvent(KEYCODE_ALT, None, pyatspi.KEY_PRESS)
        pyatspi.Registry.generateKeyboardEvent(KEYCODE_RETURN, None, pyatspi.KEY_PRESSRELEASE)
        pyatspi.Registry.generateKeyboardEvent(KEYCODE_ALT, None, pyatspi.KEY_RELEASE)
        sheet = e2e.wait_for("the mail link's sheet", lambda: sheets(app))[0]
        check_page(app, sheet, "General of a mail link", "Alt+Enter")
        close(app, sheet)
        print("PASS: every page of the sheet shows all of its controls, however it was reached")
    finally:
        e2e.stop(lumetra)


main()
