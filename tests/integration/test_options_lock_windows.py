"""Windows that the options dialog opens over a running lock, with the real brivak3 on the private
two-monitor Xvfb: "Re-Scan for ScreenSavers" searches at once in a window of its own (the user's
own saver folder is searched too) and the list shows the result; "&Preview" shows the saver above
the lock and the dialog until a key ends it, and the dialog has the keys again; "&Edit Now" edits
the layout in the program's own editor above the lock, and the lock shows the saved layout once the
dialog closes."""
import os
import re
import unittest

from desktop import TopWindows
from harness import wait_for
from locked_desktop import ALREADY_GRABBED, LockedDesktopTest, locker_settings
from test_options_apply import count
from test_savers import HACK

PASSWORD = "Options pass 7"
GREEN, NAVY = 0x008000, 0x000080
TOP = (0, 0, 1280, 200)
SEARCH = "Searching for ScreenSavers"


def saver_processes(path):
    """The running copies of the saver at `path` (as it was started)."""
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                argv = [a.decode() for a in f.read().split(b"\0") if a]
        except OSError:
            continue
        if argv and argv[0] == path:
            found.append(int(pid))
    return found


class OptionsWindowsOverTheLockTest(LockedDesktopTest):
    def setUp(self):
        super().setUp()
        slf = os.path.join(self.box.bin_dir, "layouts", "slf")
        with open(os.path.join(slf, "simple.ini"), encoding="utf-8") as f:
            simple = f.read()
        body = re.sub(r"\[BackGround\]\s*color=\S+\s*", "", simple, count=1)
        with open(os.path.join(slf, "edited.ini"), "w", encoding="utf-8") as f:
            f.write("[BackGround]\ncolor=$00008000\n\n" + body)
        self.layout = os.path.join(self.box.app_data, "layouts", "slf", "edited.ini")
        # The user's own savers: the hack under another name, and a script.
        self.savers = os.path.join(self.box.app_data, "screensavers")
        os.makedirs(self.savers)
        self.mine = os.path.join(self.savers, "mysquares")
        os.symlink(HACK, self.mine)
        self.box.write_registry(locker_settings(
            PASSWORD, General={"LayoutMode": "0", "LayoutFile": self.layout, "HideBrivakBar": "0"},
            Security={"idleLock": "0"},
            ScreenSavers={"defaultSaver": self.mine, "runSaverOnIdle": "0", "loadSaverOnStartup": "0"}))
        self.windows = TopWindows(self.desktop.display)
        self.addCleanup(self.windows.close)

    def open_options(self):
        wait_for(lambda: self.desktop.keyboard_grab_status() == ALREADY_GRABBED, 30, what="the lock's grab")
        wait_for(lambda: count(self.desktop.screenshot(), TOP, GREEN) > 10000, 30, what="the green layout")
        self.desktop.key("F2")
        wait_for(lambda: self.desktop.focused_window_name() == "Unlock Brivak", 15, what="the password prompt")
        self.desktop.type_text(PASSWORD)
        self.desktop.key("Return")
        wait_for(lambda: self.desktop.focused_window_name() == "Options", 15, what="the options to have the keys")

    def page(self, downs):
        """The tree's entry `downs` rows below its first (General)."""
        self.desktop.key("Home", *(["Down"] * downs))

    def test_rescan_searches_at_once_and_preview_shows_the_saver_above_the_lock(self):
        self.box.start_locker()
        self.open_options()
        late = os.path.join(self.savers, "late-saver")
        with open(late, "w", encoding="utf-8") as f:
            f.write("#!/bin/sh\nexit 0\n")
        os.chmod(late, 0o755)
        dat = os.path.join(self.box.app_data, "screensavers.dat")
        with open(dat, encoding="utf-8", newline="") as f:
            self.assertNotIn("late-saver", f.read(), "the first lock's search came before it")

        self.page(6)  # ScreenSavers
        self.desktop.key("alt+s")
        wait_for(lambda: self.desktop.visible("Re-Scan for ScreenSavers"), 15, what="the question")
        self.desktop.key("Return")
        # The search window shows at once, above the lock, and stays until "Search complete" has
        # shown for 400 ms.
        wait_for(lambda: any(shown for _, shown in self.windows.named(SEARCH)), 15, what="the search window")
        stack = [name for name, _, shown in self.windows.stack() if shown]
        self.assertGreater(stack.index(SEARCH), stack.index("Brivak 3.1"), "above the lock screen")
        wait_for(lambda: not any(shown for _, shown in self.windows.named(SEARCH)), 30,
                 what="the search to end and its window to close")
        with open(dat, encoding="utf-8", newline="") as f:
            listed = f.read()
        self.assertIn("late-saver=" + late + "\r\n", listed)
        self.assertIn("mysquares=" + self.mine + "\r\n", listed)
        self.assertIn("=" + HACK + "\r\n", listed)
        wait_for(lambda: self.desktop.focused_window_name() == "Options", 15, what="the keys back in the options")

        # The default saver is the selected row: "&Preview" shows it above the lock and the dialog.
        [(rect, _)] = self.windows.named("Options")
        before = self.desktop.screenshot()
        self.desktop.key("alt+p")
        wait_for(lambda: len(saver_processes(self.mine)) == 2, 15, what="the hack on every monitor")

        def drawn_over_the_dialog():
            shot = self.desktop.screenshot()
            width, _, now = shot
            _, _, was = before
            left, top, w, h = rect
            same = sum(1 for y in range(top, top + h, 8) for x in range(left, left + w, 8)
                       if now[(y * width + x) * 3:(y * width + x) * 3 + 3] ==
                       was[(y * width + x) * 3:(y * width + x) * 3 + 3])
            return same < (w // 8) * (h // 8) // 4
        wait_for(drawn_over_the_dialog, 15, what="the saver drawing where the dialog was")
        self.assertEqual(self.desktop.monitor_red(), [0, 0], "the desktop stays covered")

        self.desktop.key("shift")
        wait_for(lambda: not saver_processes(self.mine), 10, what="a key to end the preview")
        wait_for(lambda: self.desktop.focused_window_name() == "Options", 15, what="the keys back in the options")
        self.assertEqual(self.desktop.keyboard_grab_status(), ALREADY_GRABBED, "still locked")
        self.desktop.key("Escape")
        wait_for(lambda: not self.desktop.visible("Options"), 15, what="the options to close")

    def test_edit_now_edits_in_the_program_s_editor_above_the_lock(self):
        proc = self.box.start_locker()
        self.open_options()
        self.page(3)  # Layouts: its list selects the current layout
        self.desktop.key("alt+e")
        wait_for(lambda: self.desktop.focused_window_name() == "Edit Layout", 15,
                 what="the program's editor with the keys")
        [(editor, viewable)] = self.windows.named("Edit Layout")
        self.assertTrue(viewable)
        stack = [name for name, _, shown in self.windows.stack() if shown]
        self.assertGreater(stack.index("Edit Layout"), stack.index("Brivak 3.1"), "above the lock screen")
        # Line 2 is "color=$00008000": its last eight characters become navy's.
        self.desktop.key("ctrl+Home")
        self.desktop.key("Down")
        self.desktop.key("End")
        for _ in range(8):
            self.desktop.key("BackSpace")
        self.desktop.type_text("00800000")
        self.desktop.key("ctrl+s")
        wait_for(lambda: not self.desktop.visible("Edit Layout"), 15, what="Save to close the editor")
        wait_for(lambda: self.desktop.focused_window_name() == "Options", 15, what="the keys back in the options")
        with open(self.layout, encoding="utf-8") as f:
            self.assertTrue(f.read().startswith("[BackGround]\ncolor=$00800000\n"))
        self.box.wait_output(proc, "Layout saved: " + self.layout)

        self.desktop.key("Escape")
        wait_for(lambda: not self.desktop.visible("Options"), 15, what="the options to close")
        wait_for(lambda: count(self.desktop.screenshot(), TOP, NAVY) > 10000, 15, what="the saved layout on the lock")
        self.assertEqual(self.desktop.keyboard_grab_status(), ALREADY_GRABBED, "still locked")


if __name__ == "__main__":
    unittest.main()
