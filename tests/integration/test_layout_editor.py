"""The layout editor over a running lock, with the real brivak3 on the private two-monitor Xvfb: F6
and the administrator's password open the current layout's source in the program's own editor,
above the lock and with its keyboard; saving writes the file and the lock shows the change at once.
A layout saved without a password box leaves the lock on its fallback layout, still locked, and the
console says why."""
import os
import re
import unittest

from harness import wait_for
from locked_desktop import ALREADY_GRABBED, LockedDesktopTest, locker_settings
from test_options_apply import count

PASSWORD = "Open sesame 1"
GREEN, NAVY, FALLBACK = 0x008000, 0x000080, 0x102030
TOP = (0, 0, 1280, 200)


class LayoutEditorOverTheLockTest(LockedDesktopTest):
    def setUp(self):
        super().setUp()
        slf = os.path.join(self.box.bin_dir, "layouts", "slf")
        with open(os.path.join(slf, "simple.ini"), encoding="utf-8") as f:
            simple = f.read()
        # The background first, so that the editor's keys reach its colour from the top.
        body = re.sub(r"\[BackGround\]\s*color=\S+\s*", "", simple, count=1)
        with open(os.path.join(slf, "edited.ini"), "w", encoding="utf-8") as f:
            f.write("[BackGround]\ncolor=$00008000\n\n" + body)
        self.layout = os.path.join(self.box.app_data, "layouts", "slf", "edited.ini")
        self.box.write_registry(locker_settings(
            PASSWORD, General={"LayoutMode": "0", "LayoutFile": self.layout, "HideBrivakBar": "0"}))

    def open_editor(self):
        self.desktop.key("F6")
        wait_for(lambda: self.desktop.focused_window_name() == "Unlock Brivak", 15, what="the password prompt")
        self.desktop.type_text(PASSWORD)
        self.desktop.key("Return")
        wait_for(lambda: self.desktop.focused_window_name() == "Edit Layout", 15,
                 what="the editor to have the keys")

    def test_the_editor_saves_the_layout_and_the_lock_shows_it(self):
        proc = self.box.start_locker()
        wait_for(lambda: self.desktop.keyboard_grab_status() == ALREADY_GRABBED, 30, what="the lock's grab")
        wait_for(lambda: count(self.desktop.screenshot(), TOP, GREEN) > 10000, 30, what="the green layout")

        self.open_editor()
        # Line 2 is "color=$00008000": its last eight characters become navy's.
        self.desktop.key("ctrl+Home")
        self.desktop.key("Down")
        self.desktop.key("End")
        for _ in range(8):
            self.desktop.key("BackSpace")
        self.desktop.type_text("00800000")
        self.desktop.key("ctrl+s")
        wait_for(lambda: not self.desktop.visible("Edit Layout"), 15, what="Save to close the editor")
        wait_for(lambda: count(self.desktop.screenshot(), TOP, NAVY) > 10000, 15,
                 what="the edited layout over the running lock")
        shot = self.desktop.screenshot()
        self.assertEqual(count(shot, TOP, GREEN), 0, "the old background is gone")
        self.assertEqual(self.desktop.monitor_red(shot), [0, 0], "the desktop stays covered")
        self.assertEqual(self.desktop.keyboard_grab_status(), ALREADY_GRABBED, "the lock holds the keyboard")
        with open(self.layout, encoding="utf-8") as f:
            self.assertTrue(f.read().startswith("[BackGround]\ncolor=$00800000\n"))

        # A layout without a password box cannot be the lock: the fallback shows, and why.
        self.open_editor()
        self.desktop.key("ctrl+a")
        for line in ("[Layout]", "Title=Nothing"):
            self.desktop.type_text(line)
            self.desktop.key("Return")
        self.desktop.key("ctrl+s")
        wait_for(lambda: count(self.desktop.screenshot(), TOP, FALLBACK) > 10000, 15, what="the fallback layout")
        with open(self.layout, encoding="utf-8") as f:
            self.assertEqual(f.read(), "[Layout]\nTitle=Nothing\n")
        self.assertEqual(self.desktop.keyboard_grab_status(), ALREADY_GRABBED, "still locked")
        self.box.wait_output(proc, "cannot be shown: it shows no password box")

        # The fallback's unlock box ends the lock.
        self.desktop.type_text(PASSWORD)
        self.desktop.key("Return")
        wait_for(lambda: self.desktop.uncovered(), 20, what="the unlock")
        self.assertIsNone(proc.poll(), "brivak3 goes on in the tray")


if __name__ == "__main__":
    unittest.main()
