"""Covers first: brivak3 keeps black covers over every monitor ready from its start, unmapped, and
fitted to the monitors while they wait; a lock request maps them before the lock screen is built,
so they lie beneath every window of the lock until it ends. Runs on the private two-monitor Xvfb,
without the watchdog (whose cover would hide what brivak3 itself does)."""
import os
import unittest

from desktop import MONITORS, TopWindows, wait_covered, wait_uncovered
from harness import http_get, query_text, wait_for
from locked_desktop import LockedDesktopTest, locker_settings

PASSWORD = "Covers pass 2"
READY = "Brivak ready cover"
LOCK_SCREEN = "Brivak 3.1"


def monitor_rects():
    return sorted((x, y, w, h) for _, x, y, w, h in MONITORS)


class CoversFirstTest(LockedDesktopTest):
    def setUp(self):
        super().setUp()
        self.box.write_registry(locker_settings(PASSWORD, Security={"idleLock": "0"}))
        os.remove(self.box.watchdog_exe)
        self.windows = TopWindows(self.desktop.display)
        self.addCleanup(self.windows.close)

    def ready(self):
        return self.windows.named(READY)

    def start_in_tray(self):
        proc = self.box.start_locker("-tray")
        self.box.wait_output(proc, "Connectivity established")
        wait_for(lambda: len(self.ready()) == len(MONITORS), 10, what="a ready cover per monitor")
        return proc

    def set_monitor(self, name, x, y, width, height, output):
        self.desktop.run("xrandr", "--delmonitor", name)
        self.desktop.run("xrandr", "--setmonitor", name, f"{width}/338x{height}/270+{x}+{y}", output)

    def display_changed(self, proc):
        """The "Display Changed" lines on the console so far, with the primary monitor's size."""
        return [line.split("Display Changed: ", 1)[1].strip() for line in self.box.output(proc).splitlines()
                if "Display Changed: " in line]

    def test_the_covers_wait_unmapped_and_follow_the_monitors(self):
        proc = self.start_in_tray()
        self.assertEqual(self.display_changed(proc), [], "no change yet")
        self.assertEqual(sorted(rect for rect, _ in self.ready()), monitor_rects())
        self.assertFalse(any(viewable for _, viewable in self.ready()), "nothing is covered in the tray")

        # The right monitor shrinks while no lock is asked for: the waiting cover follows it.
        name, x, y, width, height = MONITORS[1]
        self.addCleanup(self.set_monitor, name, x, y, width, height, "none")
        self.set_monitor(name, x, y, 1024, 768, "none")
        wait_for(lambda: sorted(rect for rect, _ in self.ready()) == sorted([MONITORS[0][1:], (x, y, 1024, 768)]),
                 10, what="the ready cover fitted to the changed monitor")
        self.assertFalse(any(viewable for _, viewable in self.ready()))
        # The change is said on the console in the tray too, with the primary monitor's size.
        _, _, _, primary_width, primary_height = MONITORS[0]
        wait_for(lambda: self.display_changed(proc), 10, what="the Display Changed line")
        self.assertEqual(set(self.display_changed(proc)), {f"{primary_width}x{primary_height}"})

    def test_a_lock_request_maps_them_beneath_everything_of_the_lock_until_it_ends(self):
        self.start_in_tray()
        creds = query_text(s_username="", s_password=PASSWORD)
        http_get("/lock?" + creds)
        wait_covered(self.desktop)
        wait_for(lambda: any(name == LOCK_SCREEN and viewable for name, _, viewable in self.windows.stack()), 10,
                 what="the lock screen")
        stack = self.windows.stack()
        ready = [i for i, (name, _, viewable) in enumerate(stack) if name == READY and viewable]
        self.assertEqual(len(ready), len(MONITORS), "every ready cover is mapped for the lock")
        lock_windows = [i for i, (name, _, viewable) in enumerate(stack)
                        if viewable and name in (LOCK_SCREEN, "Brivak cover")]
        self.assertTrue(lock_windows)
        self.assertLess(max(ready), min(lock_windows), "mapped before the lock screen and its covers")

        http_get("/unlock?" + creds)
        wait_uncovered(self.desktop)
        wait_for(lambda: not any(viewable for _, viewable in self.ready()), 10, what="the ready covers unmapped")
        self.assertEqual(len(self.ready()), len(MONITORS), "kept for the next lock")

    def test_while_locked_the_covers_follow_a_change_of_the_monitors(self):
        proc = self.start_in_tray()
        creds = query_text(s_username="", s_password=PASSWORD)
        http_get("/lock?" + creds)
        wait_covered(self.desktop)
        wait_for(lambda: any(name == LOCK_SCREEN and viewable for name, _, viewable in self.windows.stack()), 10,
                 what="the lock screen")

        def lock_covers():
            return sorted(rect for name, rect, viewable in self.windows.stack() if name == "Brivak cover" and viewable)

        name, x, y, width, height = MONITORS[1]
        wait_for(lambda: lock_covers() == [(x, y, width, height)], 10, what="the lock's cover over the right monitor")
        # The right monitor shrinks during the lock: the line is said, and both the lock's cover and
        # the ready cover beneath it fit the monitor as it is now; then it grows back.
        self.addCleanup(self.set_monitor, name, x, y, width, height, "none")
        self.set_monitor(name, x, y, 1024, 768, "none")
        wait_for(lambda: self.display_changed(proc), 10, what="the Display Changed line while locked")
        wait_for(lambda: lock_covers() == [(x, y, 1024, 768)], 10, what="the lock's cover fitted to the monitor")
        wait_for(lambda: sorted(rect for rect, viewable in self.ready() if viewable)
                 == sorted([MONITORS[0][1:], (x, y, 1024, 768)]), 10, what="the ready covers fitted")
        self.set_monitor(name, x, y, width, height, "none")
        wait_for(lambda: lock_covers() == [(x, y, width, height)], 10, what="the lock's cover grown back")
        wait_covered(self.desktop)

        http_get("/unlock?" + creds)
        wait_uncovered(self.desktop)


if __name__ == "__main__":
    unittest.main()
