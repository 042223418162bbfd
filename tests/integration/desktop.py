"""A private X desktop for the locker's integration tests and benchmark: Xvfb with two RandR
monitors side by side (the left one primary), a solid red root window and no window manager;
screenshots as raw pixels, synthetic input with xdotool, and a grab probe through libX11 (ctypes).
The plain Xvfb under it serves the manager's window test too."""
import ctypes
import ctypes.util
import os
import select
import subprocess
import time

from harness import stop_process, wait_for

WIDTH, HEIGHT = 2560, 1024
# (name, left, top, width, height); MonL is the primary monitor.
MONITORS = [("MonL", 0, 0, 1280, 1024), ("MonR", 1280, 0, 1280, 1024)]
RED = (255, 0, 0)


class Xvfb:
    """One Xvfb screen of `width` x `height` on a free display number, no window manager."""

    def __init__(self, width, height):
        self.width, self.height = width, height
        self.proc = None
        self.display = None

    def start(self, timeout=20.0):
        """Starts Xvfb; it picks the display number and reports it through -displayfd."""
        read_fd, write_fd = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{self.width}x{self.height}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        number = b""
        deadline = time.monotonic() + timeout
        try:
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or self.proc.poll() is not None:
                    raise AssertionError("Xvfb did not report its display number")
                ready, _, _ = select.select([read_fd], [], [], left)
                if ready:
                    chunk = os.read(read_fd, 16)
                    if not chunk:
                        raise AssertionError("Xvfb closed its display pipe")
                    number += chunk
        finally:
            os.close(read_fd)
        self.display = ":" + number.decode().strip()
        return self

    def env(self):
        env = dict(os.environ)
        env["DISPLAY"] = self.display
        return env

    def run(self, *argv, check=True, timeout=20):
        return subprocess.run(list(argv), env=self.env(), check=check, timeout=timeout,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def visible(self, title):
        """The ids of the visible windows named `title` exactly."""
        found = self.run("xdotool", "search", "--onlyvisible", "--name", "^" + title + "$", check=False)
        return [int(w) for w in found.stdout.split()] if found.returncode == 0 else []

    def stop(self):
        if self.proc:
            stop_process(self.proc)


class Desktop(Xvfb):
    """The locker's desktop: the two MONITORS and a red root."""

    def __init__(self):
        super().__init__(WIDTH, HEIGHT)

    def start(self, timeout=20.0):
        super().start(timeout)
        # The left monitor takes the screen's output, so it is the primary one.
        l_name, l_x, l_y, l_w, l_h = MONITORS[0]
        r_name, r_x, r_y, r_w, r_h = MONITORS[1]
        self.run("xrandr", "--setmonitor", r_name, f"{r_w}/338x{r_h}/270+{r_x}+{r_y}", "none")
        self.run("xrandr", "--setmonitor", l_name, f"{l_w}/338x{l_h}/270+{l_x}+{l_y}", "screen")
        self.run("xrandr", "--output", "screen", "--primary")
        self.run("xsetroot", "-solid", "red")
        return self

    # --- Pixels ---

    def screenshot(self):
        """The whole root window as (width, height, rgb bytes)."""
        data = self.run("import", "-window", "root", "-depth", "8", "ppm:-").stdout
        return parse_ppm(data)

    def save_png(self, path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        self.run("import", "-window", "root", path)
        return path

    def red_pixels(self, shot=None, rect=None):
        """How many pixels of the desktop (pure red) show, in `rect` (left, top, width, height) or
        everywhere."""
        width, height, rgb = shot or self.screenshot()
        left, top, w, h = rect or (0, 0, width, height)
        count = 0
        red = bytes(RED)
        for y in range(top, top + h):
            row = rgb[(y * width + left) * 3:(y * width + left + w) * 3]
            # Counting 3-byte groups: a match must start on a pixel boundary.
            start = row.find(red)
            while start != -1:
                if start % 3 == 0:
                    count += 1
                    start = row.find(red, start + 3)
                else:
                    start = row.find(red, start + 1)
        return count

    def monitor_red(self, shot=None):
        """Red pixels per monitor, in MONITORS order."""
        shot = shot or self.screenshot()
        return [self.red_pixels(shot, (x, y, w, h)) for _, x, y, w, h in MONITORS]

    def covered(self):
        """True when no pixel of the desktop shows on any monitor."""
        return all(n == 0 for n in self.monitor_red())

    def uncovered(self):
        """True when the whole desktop shows again."""
        width, height, rgb = self.screenshot()
        return rgb == bytes(RED) * (width * height)

    # --- Input ---

    def type_text(self, text):
        self.run("xdotool", "type", "--delay", "30", text)

    def key(self, *keys):
        self.run("xdotool", "key", *keys)

    def focused_window_name(self):
        """The name of the window that has the X input focus ("" when none has a name)."""
        found = self.run("xdotool", "getwindowfocus", "getwindowname", check=False)
        return found.stdout.decode(errors="replace").strip() if found.returncode == 0 else ""

    def keyboard_grab_status(self):
        """What XGrabKeyboard answers to another client right now: 0 GrabSuccess, 1 AlreadyGrabbed,
        2 GrabInvalidTime, 3 GrabNotViewable, 4 GrabFrozen. A success is undone at once."""
        return XProbe(self.display).grab_keyboard()


def parse_ppm(data):
    """(width, height, rgb bytes) of a binary PPM (P6, maxval 255)."""
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6" or fields[3] != b"255":
        raise AssertionError(f"not an 8-bit PPM: {fields}")
    width, height = int(fields[1]), int(fields[2])
    rgb = data[pos + 1:pos + 1 + width * height * 3]
    if len(rgb) != width * height * 3:
        raise AssertionError("short PPM")
    return width, height, rgb


def load_x11():
    """libX11 through ctypes, with the prototypes every probe here needs: opening and closing a
    display and its root window. Callers declare the further functions they use."""
    x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return x


class XProbe:
    """Another X client, through libX11 itself: asks for the keyboard grab on its root window."""

    def __init__(self, display):
        self.x = load_x11()
        self.x.XGrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                         ctypes.c_int, ctypes.c_ulong]
        self.x.XUngrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.display = display.encode()

    def hold_keyboard(self):
        """Takes the keyboard grab and keeps it until release_keyboard(); returns the status."""
        self.held = self.x.XOpenDisplay(self.display)
        if not self.held:
            raise AssertionError("cannot open the display for the grab probe")
        status = self.x.XGrabKeyboard(self.held, self.x.XDefaultRootWindow(self.held), 1, 1, 1, 0)
        self.x.XSync(self.held, 0)
        return status

    def release_keyboard(self):
        if getattr(self, "held", None):
            self.x.XCloseDisplay(self.held)  # closing the connection ends its grab
            self.held = None

    def grab_keyboard(self):
        dpy = self.x.XOpenDisplay(self.display)
        if not dpy:
            raise AssertionError("cannot open the display for the grab probe")
        try:
            root = self.x.XDefaultRootWindow(dpy)
            status = self.x.XGrabKeyboard(dpy, root, 1, 1, 1, 0)  # GrabModeAsync, CurrentTime
            if status == 0:
                self.x.XUngrabKeyboard(dpy, 0)
            self.x.XSync(dpy, 0)
            return status
        finally:
            self.x.XCloseDisplay(dpy)


class IdleProbe:
    """The session's idle time as the X server's MIT-SCREEN-SAVER extension reports it (the same
    figure the locker reads), over a connection of its own."""

    class _Info(ctypes.Structure):
        _fields_ = [("window", ctypes.c_ulong), ("state", ctypes.c_int), ("kind", ctypes.c_int),
                    ("til_or_since", ctypes.c_ulong), ("idle", ctypes.c_ulong),
                    ("eventMask", ctypes.c_ulong)]

    def __init__(self, display):
        self.x = load_x11()
        self.xss = ctypes.CDLL(ctypes.util.find_library("Xss") or "libXss.so.1")
        self.xss.XScreenSaverQueryInfo.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                                   ctypes.POINTER(IdleProbe._Info)]
        self.dpy = self.x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise AssertionError("cannot open the display for the idle probe")

    def idle_ms(self):
        info = IdleProbe._Info()
        if not self.xss.XScreenSaverQueryInfo(self.dpy, self.x.XDefaultRootWindow(self.dpy),
                                              ctypes.byref(info)):
            raise AssertionError("no MIT-SCREEN-SAVER extension")
        return info.idle

    def close(self):
        if self.dpy:
            self.x.XCloseDisplay(self.dpy)
            self.dpy = None


def exposure(samples):
    """Seconds during which a sample showed the desktop: each red sample counts until the next
    sample. `samples` is a list of (time, red count)."""
    shown = 0.0
    for (t, red), (t_next, _) in zip(samples, samples[1:]):
        if red:
            shown += t_next - t
    return shown


def wait_covered(desktop, timeout=20.0):
    return wait_for(desktop.covered, timeout, interval=0.05, what="every monitor covered")


def wait_uncovered(desktop, timeout=20.0):
    return wait_for(desktop.uncovered, timeout, interval=0.05, what="the desktop to show again")


class PixelSampler:
    """Reads single pixels of the root window over one connection of its own (fast enough to time
    the lock: no program start per sample). Samples a grid on each monitor."""

    def __init__(self, display, per_axis=5):
        self.x = load_x11()
        self.x.XGetImage.restype = ctypes.c_void_p
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                     ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XGetPixel.restype = ctypes.c_ulong
        self.x.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        self.x.XDestroyImage.argtypes = [ctypes.c_void_p]
        self.dpy = self.x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise AssertionError("cannot open the display for sampling")
        self.root = self.x.XDefaultRootWindow(self.dpy)
        self.points = []
        for _, left, top, width, height in MONITORS:
            for i in range(per_axis):
                for j in range(per_axis):
                    self.points.append((left + (2 * i + 1) * width // (2 * per_axis),
                                        top + (2 * j + 1) * height // (2 * per_axis)))
        # The corners too: a cover one pixel short shows there first.
        for _, left, top, width, height in MONITORS:
            self.points += [(left, top), (left + width - 1, top), (left, top + height - 1),
                            (left + width - 1, top + height - 1)]

    def pixel(self, x, y):
        image = self.x.XGetImage(self.dpy, self.root, x, y, 1, 1, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            raise AssertionError("XGetImage failed")
        try:
            return self.x.XGetPixel(image, 0, 0) & 0xFFFFFF
        finally:
            self.x.XDestroyImage(image)

    def red_samples(self):
        return sum(1 for x, y in self.points if self.pixel(x, y) == 0xFF0000)

    def all_covered(self):
        return self.red_samples() == 0

    def all_desktop(self):
        return self.red_samples() == len(self.points)

    def close(self):
        if self.dpy:
            self.x.XCloseDisplay(self.dpy)
            self.dpy = None


class _SetWindowAttributes(ctypes.Structure):
    _fields_ = [("background_pixmap", ctypes.c_ulong), ("background_pixel", ctypes.c_ulong),
                ("border_pixmap", ctypes.c_ulong), ("border_pixel", ctypes.c_ulong),
                ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                ("event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("colormap", ctypes.c_ulong), ("cursor", ctypes.c_ulong)]


class ForeignWindow:
    """A window of another program (a client of the test, through libX11): a solid `rgb` rectangle,
    override-redirect like a notification bubble, or a plain top-level window."""

    CW_BACK_PIXEL = 1 << 1
    CW_OVERRIDE_REDIRECT = 1 << 9

    def __init__(self, display, rect, rgb=0x00FF00, override_redirect=True):
        self.x = load_x11()
        x = self.x
        x.XCreateWindow.restype = ctypes.c_ulong
        x.XCreateWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                    ctypes.c_uint, ctypes.c_uint, ctypes.c_int, ctypes.c_uint, ctypes.c_void_p,
                                    ctypes.c_ulong, ctypes.POINTER(_SetWindowAttributes)]
        for name in ("XMapRaised", "XRaiseWindow", "XUnmapWindow"):
            getattr(x, name).argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.dpy = x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise AssertionError("cannot open the display for the foreign window")
        attributes = _SetWindowAttributes()
        attributes.background_pixel = rgb
        attributes.override_redirect = 1 if override_redirect else 0
        left, top, width, height = rect
        self.window = x.XCreateWindow(self.dpy, x.XDefaultRootWindow(self.dpy), left, top, width, height, 0,
                                      0, 1, None, self.CW_BACK_PIXEL | self.CW_OVERRIDE_REDIRECT,
                                      ctypes.byref(attributes))  # depth and visual: CopyFromParent
        x.XSync(self.dpy, 0)

    def map_raised(self):
        self.x.XMapRaised(self.dpy, self.window)
        self.x.XSync(self.dpy, 0)

    def raise_(self):
        self.x.XRaiseWindow(self.dpy, self.window)
        self.x.XSync(self.dpy, 0)

    def close(self):
        if self.dpy:
            self.x.XCloseDisplay(self.dpy)
            self.dpy = None


class _WindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("c_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class TopWindows:
    """The root window's children as the X server stacks them, over a connection of its own."""

    IS_VIEWABLE = 2

    def __init__(self, display):
        self.x = load_x11()
        x = self.x
        x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                 ctypes.POINTER(ctypes.c_uint)]
        x.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.POINTER(ctypes.c_char))]
        x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(_WindowAttributes)]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        # A window may go away between the listing and the look at it: errors are not fatal.
        self._handler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
        x.XSetErrorHandler.argtypes = [ctypes.c_void_p]
        x.XSetErrorHandler(ctypes.cast(self._handler, ctypes.c_void_p))
        self.dpy = x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise AssertionError("cannot open the display for the window list")

    def stack(self):
        """[(name, (x, y, width, height), viewable)] from the bottom of the stack to its top."""
        x = self.x
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children = ctypes.POINTER(ctypes.c_ulong)()
        count = ctypes.c_uint()
        x.XSync(self.dpy, 0)
        if not x.XQueryTree(self.dpy, x.XDefaultRootWindow(self.dpy), ctypes.byref(root), ctypes.byref(parent),
                            ctypes.byref(children), ctypes.byref(count)):
            raise AssertionError("XQueryTree failed")
        windows = [children[i] for i in range(count.value)]
        if children:
            x.XFree(children)
        result = []
        for window in windows:
            attributes = _WindowAttributes()
            if not x.XGetWindowAttributes(self.dpy, window, ctypes.byref(attributes)):
                continue
            name = ctypes.POINTER(ctypes.c_char)()
            title = ""
            if x.XFetchName(self.dpy, window, ctypes.byref(name)) and name:
                title = ctypes.string_at(name).decode("utf-8", "replace")
                x.XFree(ctypes.cast(name, ctypes.c_void_p))
            rect = (attributes.x, attributes.y, attributes.width, attributes.height)
            result.append((title, rect, attributes.map_state == self.IS_VIEWABLE))
        return result

    def named(self, title):
        return [(rect, viewable) for name, rect, viewable in self.stack() if name == title]

    def close(self):
        if self.dpy:
            self.x.XCloseDisplay(self.dpy)
            self.dpy = None


class KeyChord:
    """Presses and releases a chord of keys (names as X keysyms, e.g. "Control_L", "Alt_L", "s")
    through XTest over a connection of its own, with no program started per press: for timing
    what a hotkey sets off."""

    def __init__(self, display, *keysyms):
        self.x = load_x11()
        self.xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
        self.x.XStringToKeysym.restype = ctypes.c_ulong
        self.x.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.dpy = self.x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise AssertionError("cannot open the display for the key chord")
        self.codes = [self.x.XKeysymToKeycode(self.dpy, self.x.XStringToKeysym(name.encode())) for name in keysyms]
        if not all(self.codes):
            raise AssertionError(f"no key code for one of {keysyms}")

    def press(self):
        for code in self.codes:
            self.xtst.XTestFakeKeyEvent(self.dpy, code, 1, 0)
        for code in reversed(self.codes):
            self.xtst.XTestFakeKeyEvent(self.dpy, code, 0, 0)
        self.x.XFlush(self.dpy)

    def close(self):
        if self.dpy:
            self.x.XCloseDisplay(self.dpy)
            self.dpy = None


class MapEvents:
    """Every map and unmap of a top-level window, in the order the X server made them, over a
    connection of its own that selects SubstructureNotify on the root from its creation on: a
    window that shows for a moment is seen even when no screenshot would catch it."""

    MAP_NOTIFY, UNMAP_NOTIFY = 19, 18
    SUBSTRUCTURE_NOTIFY_MASK = 1 << 19

    def __init__(self, display):
        self.x = load_x11()
        x = self.x
        x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        x.XPending.argtypes = [ctypes.c_void_p]
        x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        x.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.POINTER(ctypes.c_char))]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self._handler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
        x.XSetErrorHandler.argtypes = [ctypes.c_void_p]
        x.XSetErrorHandler(ctypes.cast(self._handler, ctypes.c_void_p))
        self.dpy = x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise AssertionError("cannot open the display for the map events")
        x.XSelectInput(self.dpy, x.XDefaultRootWindow(self.dpy), self.SUBSTRUCTURE_NOTIFY_MASK)
        x.XSync(self.dpy, 0)
        self.events = []  # ("map" | "unmap", window title)

    def _name(self, window):
        name = ctypes.POINTER(ctypes.c_char)()
        if self.x.XFetchName(self.dpy, window, ctypes.byref(name)) and name:
            title = ctypes.string_at(name).decode("utf-8", "replace")
            self.x.XFree(ctypes.cast(name, ctypes.c_void_p))
            return title
        return ""

    def read(self):
        """Takes the events that came in; returns every event so far."""
        self.x.XSync(self.dpy, 0)
        event = (ctypes.c_long * 24)()
        while self.x.XPending(self.dpy):
            self.x.XNextEvent(self.dpy, event)
            kind = event[0] & 0xFFFFFFFF
            # Sent events are left out: a client withdrawing its window also sends the root a
            # synthetic UnmapNotify (ICCCM), which would count one unmap twice.
            # send_event is an int in a long's place: the upper half is padding, whatever it holds.
            if kind in (self.MAP_NOTIFY, self.UNMAP_NOTIFY) and not event[2] & 0xFFFFFFFF:
                # XMapEvent / XUnmapEvent: type, serial, send_event, display, event, window.
                window = event[5] & 0xFFFFFFFFFFFFFFFF
                self.events.append(("map" if kind == self.MAP_NOTIFY else "unmap", self._name(window)))
        return self.events

    def of(self, title):
        return [kind for kind, name in self.read() if name == title]

    def close(self):
        if self.dpy:
            self.x.XCloseDisplay(self.dpy)
            self.dpy = None
