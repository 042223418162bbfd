"""The administrator's windows opened from the lock screen with the real brivak3 on the private
two-monitor Xvfb: F2 asks for the password, then the options dialog shows above the lock, takes the
keyboard (Escape closes it) while no other program can grab the input, and the lock holds all the
while; a prompt left without the password opens nothing and is a security event."""
import ctypes
import os
import unittest

from desktop import load_x11
from harness import wait_for
from locked_desktop import ALREADY_GRABBED, LockedDesktopTest, locker_settings

PASSWORD = "Open sesame 1"


class Stacking:
    """The top-level windows of the display, bottom to top (XQueryTree's order)."""

    def __init__(self, display):
        self.x = load_x11()
        self.x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                      ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                      ctypes.POINTER(ctypes.c_uint)]
        self.x.XFree.argtypes = [ctypes.c_void_p]
        self.display = display.encode()

    def order(self):
        dpy = self.x.XOpenDisplay(self.display)
        if not dpy:
            raise AssertionError("cannot open the display for the stacking probe")
        try:
            root, parent = ctypes.c_ulong(), ctypes.c_ulong()
            children = ctypes.POINTER(ctypes.c_ulong)()
            count = ctypes.c_uint()
            if not self.x.XQueryTree(dpy, self.x.XDefaultRootWindow(dpy), ctypes.byref(root), ctypes.byref(parent),
                                     ctypes.byref(children), ctypes.byref(count)):
                raise AssertionError("XQueryTree failed")
            ids = [children[i] for i in range(count.value)]
            if children:
                self.x.XFree(children)
            return ids
        finally:
            self.x.XCloseDisplay(dpy)


class AdministrationOverTheLockTest(LockedDesktopTest):
    def setUp(self):
        super().setUp()
        self.box.write_registry(locker_settings(PASSWORD))
        self.stacking = Stacking(self.desktop.display)

    def geometry(self, window):
        out = self.desktop.run("xdotool", "getwindowgeometry", "--shell", str(window)).stdout.decode()
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def mapped_toplevels(self):
        out = self.desktop.run("xdotool", "search", "--onlyvisible", "--maxdepth", "1", "--name", "", check=False)
        return {int(w) for w in out.stdout.split()}

    def assert_on_top(self, window, what):
        """No mapped window overlapping `window` stacks above it."""
        x, y, w, h = self.geometry(window)
        order = self.stacking.order()
        self.assertIn(window, order, what)
        above = [other for other in order[order.index(window) + 1:] if other in self.mapped_toplevels()]
        for other in above:
            ox, oy, ow, oh = self.geometry(other)
            overlaps = ox < x + w and x < ox + ow and oy < y + h and y < oy + oh
            self.assertFalse(overlaps, f"{what}: window {other} at {(ox, oy, ow, oh)} stacks above it")

    def start_locked(self):
        self.proc = self.box.start_locker()
        wait_for(lambda: self.desktop.covered(), 30, what="the lock")
        wait_for(lambda: self.desktop.keyboard_grab_status() == ALREADY_GRABBED, 10, what="the keyboard grab")
        wait_for(lambda: "Drawing the screen..." in self.box.output(self.proc), 20, what="the lock's start")

    def open_behind_the_password(self, keys, title):
        self.desktop.key(*keys)
        wait_for(lambda: self.desktop.visible("Unlock Brivak"), 15, what="the password prompt")
        self.desktop.type_text(PASSWORD)
        self.desktop.key("Return")
        wait_for(lambda: self.desktop.visible(title), 15, what=f"the window {title!r}")
        return self.desktop.visible(title)[0]

    def test_f2_opens_the_options_above_the_lock_with_the_keyboard(self):
        self.start_locked()
        window = self.open_behind_the_password(["F2"], "Options")
        self.assert_on_top(window, "the options dialog")
        self.assertEqual(self.desktop.monitor_red(), [0, 0], "the desktop stays covered")
        self.assertEqual(self.desktop.keyboard_grab_status(), ALREADY_GRABBED, "no other program gets the input")
        shots = os.path.join(os.environ.get("BRIVAK_BUILD_DIR") or os.path.dirname(os.environ["BRIVAK3"]),
                             "screenshots")
        os.makedirs(shots, exist_ok=True)
        self.desktop.save_png(os.path.join(shots, "options-over-the-lock.png"))
        # The keyboard reaches the dialog: Escape is its Cancel.
        self.desktop.key("Escape")
        wait_for(lambda: not self.desktop.visible("Options"), 10, what="the options dialog to close on Escape")
        self.assertTrue(self.desktop.covered(), "the lock holds")
        # And then the unlock box has the keys again.
        self.desktop.type_text(PASSWORD)
        self.desktop.key("Return")
        wait_for(lambda: self.desktop.uncovered(), 20, what="the unlock")

    def test_a_prompt_left_without_the_password_opens_nothing(self):
        self.start_locked()
        self.desktop.key("F2")
        wait_for(lambda: self.desktop.visible("Unlock Brivak"), 15, what="the password prompt")
        self.desktop.key("Escape")
        wait_for(lambda: not self.desktop.visible("Unlock Brivak"), 10, what="the prompt to close")
        self.box.wait_log("Security Event: Bad Password to access Options")
        self.assertEqual(self.desktop.visible("Options"), [])
        self.assertTrue(self.desktop.covered(), "the lock holds")
        self.desktop.type_text(PASSWORD)
        self.desktop.key("Return")
        wait_for(lambda: self.desktop.uncovered(), 20, what="the unlock")


if __name__ == "__main__":
    unittest.main()
