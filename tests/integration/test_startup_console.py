"""The console window during start-up, with the real brivak3 on the private Xvfb: it shows while
the program starts unless HideStartupConsole is set, and goes again when the start-up ends in the
tray or when the lock launches; it never stays above the lock."""
import unittest

from desktop import MapEvents, TopWindows
from harness import http_get, query_text, wait_for
from locked_desktop import LockedDesktopTest, locker_settings

PASSWORD = "Console pass 4"
CONSOLE = "Brivak 3"        # the console window's title
LOCK_SCREEN = "Brivak 3.1"  # the lock screen's


class StartupConsoleTest(LockedDesktopTest):
    def start(self, hide, *args):
        self.box.write_registry(locker_settings(
            PASSWORD, General={"LayoutMode": "0", "HideStartupConsole": hide}, Security={"idleLock": "0"}))
        events = MapEvents(self.desktop.display)
        self.addCleanup(events.close)
        windows = TopWindows(self.desktop.display)
        self.addCleanup(windows.close)
        return self.box.start_locker(*args), events, windows

    def lock_and_wait(self, windows):
        http_get("/lock?" + query_text(s_username="", s_password=PASSWORD))
        wait_for(lambda: any(name == LOCK_SCREEN and viewable for name, _, viewable in windows.stack()), 20,
                 what="the lock screen")

    def test_the_console_shows_during_start_up_and_goes_in_the_tray(self):
        _, events, windows = self.start("0", "-tray")
        wait_for(lambda: events.of(CONSOLE) == ["map", "unmap"], 15,
                 what="the console shown during start-up, then hidden in the tray")
        self.assertFalse(any(viewable for _, viewable in windows.named(CONSOLE)))

    def test_hide_startup_console_keeps_it_hidden(self):
        _, events, windows = self.start("1", "-tray")
        # The lock launch comes after the start-up on the program's one loop: a console that the
        # start-up showed would have been mapped before the lock screen.
        self.lock_and_wait(windows)
        self.assertEqual(events.of(CONSOLE), [], "the console never shows")

    def test_a_start_that_locks_hides_the_console_under_the_lock(self):
        _, events, windows = self.start("0")
        wait_for(lambda: any(name == LOCK_SCREEN and viewable for name, _, viewable in windows.stack()), 20,
                 what="the lock screen")
        wait_for(lambda: events.of(CONSOLE)[-1:] == ["unmap"], 15, what="the console hidden by the lock")
        self.assertIn("map", events.of(CONSOLE))
        self.assertFalse(any(viewable for _, viewable in windows.named(CONSOLE)))


if __name__ == "__main__":
    unittest.main()
