"""Options changed over a running lock take effect on that lock at once, with the real brivak3 on
the private two-monitor Xvfb: the options dialog (F2, then the password) chooses another SLF layout
on its Layouts page and another bar colour on its BrivakBar page; after OK the lock screen shows the
other layout's background and the bar's new colour without an unlock, and the settings are saved."""
import os
import re
import unittest

from harness import wait_for
from locked_desktop import ALREADY_GRABBED, LockedDesktopTest, locker_settings

PASSWORD = "Open sesame 1"
GREEN, NAVY = 0x008000, 0x000080
OLD_BAR, NEW_BAR = 0x503050, 0x2040C0
# The primary monitor and the bottom bar on it (85 pixels high).
PRIMARY = (0, 0, 1280, 1024)
BAR = (0, 1024 - 85, 1280, 85)


def count(shot, rect, rgb):
    """Pixels of colour `rgb` (0xRRGGBB) within `rect` of a screenshot."""
    width, _, data = shot
    left, top, w, h = rect
    pixel = bytes(((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF))
    total = 0
    for y in range(top, top + h):
        row = data[(y * width + left) * 3:(y * width + left + w) * 3]
        total += sum(1 for i in range(0, len(row), 3) if row[i:i + 3] == pixel)
    return total


class OptionsOverTheLockTest(LockedDesktopTest):
    def setUp(self):
        super().setUp()
        slf = os.path.join(self.box.bin_dir, "layouts", "slf")
        with open(os.path.join(slf, "simple.ini"), encoding="utf-8") as f:
            simple = f.read()
        # Two layouts that differ in their background only; the lock starts on the green one.
        for name, title, color in (("a-green.ini", "Green", "$00008000"), ("b-navy.ini", "Navy", "$00800000")):
            text = re.sub(r"(\[BackGround\]\s*color=)\S+", r"\g<1>" + color, simple, count=1)
            text = text.replace("Title=Simple", "Title=" + title, 1)
            with open(os.path.join(slf, name), "w", encoding="utf-8") as f:
                f.write(text)
        self.green = os.path.join(self.box.app_data, "layouts", "slf", "a-green.ini")
        self.navy = os.path.join(self.box.app_data, "layouts", "slf", "b-navy.ini")
        self.box.write_registry(locker_settings(
            PASSWORD, General={"LayoutMode": "0", "LayoutFile": self.green, "HideBrivakBar": "0"},
            BrivakBar={"color": "$00503050"}))

    def key_after(self, predicate, what, *keys):
        wait_for(predicate, 15, what=what)
        self.desktop.key(*keys)

    def test_ok_over_the_lock_swaps_the_layout_and_paints_the_bar_at_once(self):
        proc = self.box.start_locker()
        wait_for(lambda: self.desktop.keyboard_grab_status() == ALREADY_GRABBED, 30, what="the lock's grab")
        wait_for(lambda: count(self.desktop.screenshot(), (0, 0, 1280, 200), GREEN) > 10000, 30,
                 what="the green layout")
        before = self.desktop.screenshot()
        self.assertGreater(count(before, BAR, OLD_BAR), 20000, "the bar in its stored colour")

        self.desktop.key("F2")
        wait_for(lambda: self.desktop.visible("Unlock Brivak"), 15, what="the password prompt")
        wait_for(lambda: self.desktop.focused_window_name() == "Unlock Brivak", 15, what="the prompt to have the keys")
        self.desktop.type_text(PASSWORD)
        self.desktop.key("Return")
        wait_for(lambda: self.desktop.visible("Options"), 15, what="the options dialog")
        wait_for(lambda: self.desktop.focused_window_name() == "Options", 15, what="the options to have the keys")
        # The tree has the keyboard: "B" finds the BrivakBar page, whose first control is the colour.
        self.desktop.key("b")
        self.desktop.key("Tab")
        self.desktop.key("space")
        wait_for(lambda: self.desktop.visible("Select Color"), 15, what="the colour dialog")
        self.desktop.key("alt+h")
        self.desktop.type_text("#2040c0")
        self.desktop.key("Return")
        wait_for(lambda: not self.desktop.visible("Select Color"), 15, what="the colour dialog to close")
        wait_for(lambda: self.desktop.focused_window_name() == "Options", 15,
                 what="the keys back in the options after the colour dialog")
        # Back in the tree, the fourth page is Layouts (typing "l" there would be read as "bl" when it
        # comes within the tree's search interval of the "b" above); its list (Alt+L) goes one row
        # down, to the navy layout, which "Set As Layout" (the next control) chooses.
        self.desktop.key("shift+Tab")
        self.desktop.key("Home", "Down", "Down", "Down")
        self.desktop.key("alt+l")
        self.desktop.key("Down")
        self.desktop.key("Tab")
        self.desktop.key("space")
        self.desktop.key("Return")
        wait_for(lambda: not self.desktop.visible("Options"), 15, what="OK to close the options")

        # Still locked, and the lock shows the other layout and the new bar colour.
        wait_for(lambda: count(self.desktop.screenshot(), (0, 0, 1280, 200), NAVY) > 10000, 15,
                 what="the navy layout over the running lock")
        after = self.desktop.screenshot()
        self.assertGreater(count(after, BAR, NEW_BAR), 20000, "the bar in its new colour")
        self.assertLess(count(after, BAR, OLD_BAR), 1000, "no bar in the old colour")
        self.assertEqual(count(after, (0, 0, 1280, 200), GREEN), 0, "the old layout is gone")
        self.assertEqual(self.desktop.monitor_red(after), [0, 0], "the desktop stays covered")
        self.assertEqual(self.desktop.keyboard_grab_status(), ALREADY_GRABBED, "the lock holds the keyboard")
        with open(self.box.registry, encoding="utf-8") as f:
            stored = f.read()
        self.assertIn("b-navy.ini", stored)
        self.assertIn("color=$00C04020", stored)

        # The new layout's unlock box ends the lock.
        self.desktop.type_text(PASSWORD)
        self.desktop.key("Return")
        wait_for(lambda: self.desktop.uncovered(), 20, what="the unlock")
        self.assertIsNone(proc.poll(), "brivak3 goes on in the tray")


if __name__ == "__main__":
    unittest.main()
