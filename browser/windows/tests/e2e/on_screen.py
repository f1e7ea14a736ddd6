"""What the screen shows, for the end-to-end drivers: a control counts only
when its accessibility states say it is showing and visible, and a window or
page counts only when its pixels are not blank. The pixels are read from the
test's own X server with libX11 (through ctypes, nothing to install); each
picture taken is kept as a PNG in $LUMETRA_E2E_SHOTS when that names a
folder, else in the run's temporary folder, which the harness removes."""
import atexit
import ctypes
import os
import re
import struct
import sys
import time
import zlib

import pyatspi

ROW_HEIGHT = 20  # every row of a tree window's list
_ALL_PLANES = ctypes.c_ulong(0xFFFFFFFF)
_Z_PIXMAP = 2


class _XImage(ctypes.Structure):
    # The head of Xlib's XImage, up to the masks: what reading the pixels needs.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int), ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong),
                ("blue_mask", ctypes.c_ulong)]


_xlib = None
_display = None


def _connection():
    global _xlib, _display
    if _display is None:
        _xlib = ctypes.CDLL("libX11.so.6")
        _xlib.XOpenDisplay.restype = ctypes.c_void_p
        _xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        _xlib.XDefaultRootWindow.restype = ctypes.c_ulong
        _xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        _xlib.XGetImage.restype = ctypes.POINTER(_XImage)
        _xlib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                    ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        _xlib.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
        _xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        _xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        _display = _xlib.XOpenDisplay(os.environ["DISPLAY"].encode())
        if not _display:
            raise RuntimeError("cannot open the display " + os.environ["DISPLAY"])
        # Let go before the harness ends the X server.
        atexit.register(_xlib.XCloseDisplay, _display)
    return _xlib, _display


class Picture:
    """An area of the screen as rows of (red, green, blue)."""

    def __init__(self, width, height, rows):
        self.width, self.height, self.rows = width, height, rows

    def colours(self):
        return len({pixel for row in self.rows for pixel in row})

    def band(self, top, height):
        """The rows from `top` on, `height` of them, within the picture."""
        top = max(0, top)
        return Picture(self.width, max(0, min(height, self.height - top)), self.rows[top:top + height])

    def save_png(self, path):
        raw = b"".join(b"\0" + bytes(value for pixel in row for value in pixel) for row in self.rows)

        def chunk(kind, body):
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

        with open(path, "wb") as out:
            out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0,
                                                                              0, 0))
                      + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def grab(x, y, width, height):
    """The pixels of the screen area (clipped to the screen), as drawn now."""
    xlib, display = _connection()
    xlib.XSync(display, 0)
    x, y = max(0, x), max(0, y)
    width, height = min(width, _screen_size()[0] - x), min(height, _screen_size()[1] - y)
    if width <= 0 or height <= 0:
        return Picture(0, 0, [])
    image = xlib.XGetImage(display, xlib.XDefaultRootWindow(display), x, y, width, height, _ALL_PLANES, _Z_PIXMAP)
    if not image:
        raise RuntimeError("the screen could not be read")
    try:
        head = image.contents
        if head.bits_per_pixel != 32:
            raise RuntimeError("a screen of %d bits per pixel" % head.bits_per_pixel)
        stride = head.bytes_per_line
        data = ctypes.string_at(head.data, stride * head.height)
        rows = []
        for line in range(head.height):
            start = line * stride
            # 32 bits a pixel, blue first on the little-endian X server of the tests.
            rows.append([(data[i + 2], data[i + 1], data[i]) for i in range(start, start + 4 * head.width, 4)])
        return Picture(head.width, head.height, rows)
    finally:
        xlib.XDestroyImage(image)


def _screen_size():
    xlib, display = _connection()
    xlib.XDisplayWidth.argtypes = xlib.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
    return xlib.XDisplayWidth(display, 0), xlib.XDisplayHeight(display, 0)


def states(node):
    return {pyatspi.stateToString(s) for s in node.getState().getStates()}


def is_shown(node):
    """The control is drawn: it says so itself (an accessible object exists
    also for a control that is hidden)."""
    try:
        return {"showing", "visible"} <= states(node)
    except Exception:  # gone meanwhile
        return False


def extents(node):
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def shot_folder():
    return os.environ.get("LUMETRA_E2E_SHOTS") or os.environ.get("TMPDIR") or "/tmp"


def _file_name(name):
    # Named after the driver too: several drivers look at the main window.
    driver = os.path.splitext(os.path.basename(sys.argv[0]))[0]
    return re.sub(r"[^A-Za-z0-9_.-]+", "_", driver + " " + name).strip("_") + ".png"


def keep(picture, name):
    path = os.path.join(shot_folder(), _file_name(name))
    picture.save_png(path)
    return path


def _wait(condition, timeout):
    end = time.monotonic() + timeout
    while True:
        answer = condition()
        if answer or time.monotonic() >= end:
            return answer
        time.sleep(0.05)


# A frame around an area is drawn in one or two colours of its own; what is
# inside it is what counts.
_INSET = 4


def inside(node):
    x, y, width, height = extents(node)
    return grab(x + _INSET, y + _INSET, width - 2 * _INSET, height - 2 * _INSET)


def drawn(node, name, fail, timeout=5.0):
    """Fails unless the area of `node` (a window, a page) shows more than one
    colour within its frame, waiting up to `timeout` for it to be painted;
    keeps the picture as `name`. Answers the picture."""
    if not is_shown(node):
        fail("%s is not showing: %r" % (name, sorted(states(node))))
    picture = _wait(lambda: (lambda p: p if p.colours() > 1 else None)(inside(node)), timeout)
    if picture is None:
        picture = inside(node)
        keep(picture, name)
        fail("%s is blank: one colour in %dx%d pixels (%s)" % (name, picture.width, picture.height,
                                                              os.path.join(shot_folder(), _file_name(name))))
    keep(picture, name)
    return picture


# Room the list's scroll bars may take at its right and bottom edges.
_SCROLL_BAR = 24


def _look_at_rows(tree):
    """(rows drawn, rows read, a row drawn below the last one read, picture)
    for the rows wholly inside the list that say they are showing."""
    x, y, width, height = extents(tree)
    picture = grab(x + _INSET, y, width - 2 * _INSET - _SCROLL_BAR, height)
    read = drawn = 0
    bottom = y + _INSET
    for cell in _cells(tree):
        if not is_shown(cell):
            continue
        top = extents(cell)[1]
        if top < y or top + ROW_HEIGHT > y + height - _INSET:
            continue  # partly scrolled out
        read += 1
        drawn += picture.band(top - y, ROW_HEIGHT).colours() > 1
        bottom = max(bottom, top + ROW_HEIGHT)
    room = y + height - _SCROLL_BAR - bottom
    below = picture.band(bottom - y, min(ROW_HEIGHT, room))
    stray = below.height > 0 and below.colours() > 1
    return drawn, read, stray, picture


def tree_rows_match(tree, name, fail, timeout=5.0):
    """Fails unless the rows the tree window draws are the rows it reads out:
    each row on screen (showing) has something drawn in its 20 pixels, and
    nothing is drawn in the row's height below the last of them. Keeps the
    picture of the list as `name`; answers how many rows it saw."""
    if not is_shown(tree):
        fail("%s is not showing: %r" % (name, sorted(states(tree))))
    answer = _wait(lambda: (lambda a: a if a[1] > 0 and a[0] == a[1] and not a[2] else None)(_look_at_rows(tree)),
                   timeout)
    if answer is None:
        drawn_rows, read, stray, picture = _look_at_rows(tree)
        path = keep(picture, name)
        fail("%s draws %d of the %d rows it reads out%s (%s)" % (
            name, drawn_rows, read, ", and more below them" if stray else "", path))
    keep(answer[3], name)
    return answer[1]


def _cells(tree):
    found = []
    for i in range(tree.childCount):
        child = tree.getChildAtIndex(i)
        if child is not None and child.getRole() == pyatspi.ROLE_TABLE_CELL:
            found.append(child)
    return found
