"""The lock fails closed: brivak3 killed with SIGKILL while locked never shows the desktop (its
watchdog's black covers lie beneath the lock screen), the watchdog holds the input and starts
brivak3 again, and the new lock unlocks with the password. A lock that ended normally never
triggers the watchdog, and a stop request ("/r") while locked is a hand-over to the next start.
Runs on the private two-monitor Xvfb with a red root window."""
import os
import signal
import statistics
import time
import unittest

from desktop import MONITORS, ForeignWindow, wait_covered, wait_uncovered
from harness import wait_for
from locked_desktop import ALREADY_GRABBED, LockedDesktopTest, locker_settings

PASSWORD = "Open sesame 1"
GREEN = 0x00FF00
# The bar that must hold; the goal is none at all.
MAX_EXPOSURE_S = 0.200


def exposure(samples):
    """Seconds during which a sample showed the desktop: each red sample counts until the next
    sample. `samples` is a list of (time, red count)."""
    shown = 0.0
    for (t, red), (t_next, _) in zip(samples, samples[1:]):
        if red:
            shown += t_next - t
    return shown


class FailClosedTest(LockedDesktopTest):
    def setUp(self):
        super().setUp()
        self.assertTrue(os.path.exists(self.box.watchdog_exe), "brivak3-watchdog is built beside brivak3")
        self.box.write_registry(locker_settings(PASSWORD, Logging={"LogBrivakStart": "1", "LogBrivakExit": "1"}))
        self.sampler = self.pixel_sampler(per_axis=3)

    def output(self):
        return self.box.output(self.box.procs[0])

    def start_locked(self):
        proc = self.box.start_locker()
        wait_covered(self.desktop, timeout=30)
        wait_for(lambda: "brivak3-watchdog: lock begins, screens covered" in self.output(), 10,
                 what="the watchdog's covers beneath the lock")
        wait_for(lambda: self.desktop.keyboard_grab_status() == ALREADY_GRABBED, 10, what="the lock's grab")
        return proc

    def lockers(self, but=()):
        return [pid for pid in self.box.programs(self.box.exe) if pid not in but]

    def sample_for(self, seconds):
        samples = []
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            samples.append((time.monotonic(), self.sampler.red_samples()))
        return samples

    def unlock_by_typing(self):
        self.desktop.type_text(PASSWORD)
        self.desktop.key("Return")

    def test_kill_9_while_locked_keeps_the_screens_covered_and_the_new_lock_unlocks(self):
        first = self.start_locked()
        self.assertTrue(self.sampler.all_covered())
        killed = time.monotonic()
        os.kill(first.pid, signal.SIGKILL)
        samples = self.sample_for(2.0)
        shown = exposure(samples)
        gaps = [b[0] - a[0] for a, b in zip(samples, samples[1:])]
        print(f"\nafter kill -9: desktop shown {shown * 1000:.1f} ms over {len(samples)} samples "
              f"(median interval {statistics.median(gaps) * 1000:.1f} ms)")
        self.assertLessEqual(shown, MAX_EXPOSURE_S, "the desktop may show 200 ms at most")
        first.wait(timeout=5)

        # The watchdog holds the input and starts brivak3 again, which locks from its saved state.
        self.assertIn("brivak3-watchdog: brivak3 ended while locked; screens covered, input held", self.output())
        wait_for(lambda: self.lockers(but=(first.pid,)), 10, what="brivak3 started again")
        wait_for(lambda: "input handed over" in self.output(), 10, what="the hand-over of the input")
        self.box.wait_log("Brivak was stopped while locked: locking again.")
        wait_for(lambda: "Keyboard and mouse taken over from the watchdog." in self.output(), 10,
                 what="the new lock screen's grabs")
        self.assertTrue(self.sampler.all_covered(), "the new lock covers every monitor")
        self.assertEqual(self.desktop.keyboard_grab_status(), ALREADY_GRABBED)

        self.unlock_by_typing()
        wait_uncovered(self.desktop, timeout=max(0.5, 10 - (time.monotonic() - killed)))
        print(f"kill -9 to unlocked by the new lock: {time.monotonic() - killed:.2f} s")
        self.box.wait_log("Brivak Shutdown")

    def test_a_lock_that_ended_normally_never_triggers_the_watchdog(self):
        first = self.start_locked()
        self.unlock_by_typing()
        wait_uncovered(self.desktop)
        wait_for(lambda: "brivak3-watchdog: lock ended" in self.output(), 10, what="the watchdog's unlock")
        os.kill(first.pid, signal.SIGKILL)
        first.wait(timeout=5)
        wait_for(lambda: not self.box.programs(self.box.watchdog_exe), 10, what="the watchdog to end")
        self.assertEqual(self.lockers(), [], "nothing was started again")
        self.assertTrue(self.sampler.all_desktop())
        self.assertNotIn("ended while locked", self.output())

    def test_a_watchdog_that_dies_changes_nothing_visible_and_the_next_lock_has_a_new_one(self):
        first = self.start_locked()
        watchdogs = self.box.programs(self.box.watchdog_exe)
        self.assertEqual(len(watchdogs), 1)
        os.kill(watchdogs[0], signal.SIGKILL)
        wait_for(lambda: not self.box.programs(self.box.watchdog_exe), 5, what="the watchdog gone")
        self.assertEqual(exposure(self.sample_for(0.5)), 0.0, "the lock screen still covers every monitor")
        self.assertEqual(self.desktop.keyboard_grab_status(), ALREADY_GRABBED)
        self.unlock_by_typing()
        wait_uncovered(self.desktop)
        self.assertIsNone(first.poll())

        # The next lock starts a watchdog again, whose covers lie beneath it.
        self.desktop.key("ctrl+alt+s")
        wait_covered(self.desktop)
        wait_for(lambda: self.output().count("brivak3-watchdog: lock begins, screens covered") >= 2, 10,
                 what="a new watchdog's covers beneath the next lock")
        self.assertEqual(len(self.box.programs(self.box.watchdog_exe)), 1)

    def test_a_stop_request_while_locked_is_a_hand_over_to_the_next_start(self):
        first = self.start_locked()
        stopper = self.box.start("/r")
        samples = self.sample_for(1.0)
        first.wait(timeout=10)
        stopper.wait(timeout=10)
        samples += self.sample_for(0.5)
        self.assertEqual(exposure(samples), 0.0, "the screens stay covered after the stop")
        self.assertIn("brivak3-watchdog: hand-over while locked; screens covered, input held", self.output())
        self.assertEqual(self.desktop.keyboard_grab_status(), ALREADY_GRABBED, "the watchdog holds the input")
        self.assertEqual(self.lockers(), [], "within the wait the watchdog starts nothing itself")
        # Meanwhile nothing of another program draws above the watchdog's cover either.
        for override in (True, False):
            _, left, top, width, height = MONITORS[1]
            window = ForeignWindow(self.desktop.display, (left + 100, top + 100, 300, 200), GREEN,
                                   override_redirect=override)
            self.addCleanup(window.close)
            window.map_raised()
            wait_for(lambda: self.sampler.pixel(left + 250, top + 200) != GREEN, 0.1, interval=0.001,
                     what=f"the watchdog's cover above a foreign window (override-redirect {override})")
            window.close()

        # The update script starts brivak3 again: it locks, takes the input and unlocks as usual.
        second = self.box.start_locker("-tray")
        wait_for(lambda: "input handed over" in self.output(), 15, what="the hand-over of the input")
        wait_for(lambda: "Keyboard and mouse taken over from the watchdog." in self.box.output(second), 10,
                 what="the new lock screen's grabs")
        self.assertTrue(self.sampler.all_covered())
        self.unlock_by_typing()
        wait_uncovered(self.desktop)

    def test_a_hand_over_that_no_start_takes_up_is_taken_up_by_the_watchdog_after_a_minute(self):
        first = self.start_locked()
        stopped = time.monotonic()
        self.box.start("/r").wait(timeout=10)
        first.wait(timeout=10)
        wait_for(lambda: "brivak3-watchdog: hand-over while locked" in self.output(), 5, what="the hand-over")
        # The update script never starts brivak3: the watchdog does, once the minute is over. The
        # screens stay covered all the while (looked at on every poll).
        wait_for(lambda: self.lockers() or not self.sampler.all_covered(), 75, interval=0.2,
                 what="brivak3 started by the watchdog")
        self.assertTrue(self.sampler.all_covered(), "covered during the whole minute")
        self.assertGreaterEqual(time.monotonic() - stopped, 59.0, "not before the minute of the hand-over")
        wait_for(lambda: "input handed over" in self.output(), 15, what="the new lock taking the input")
        self.assertTrue(self.sampler.all_covered())
        self.assertEqual(self.desktop.keyboard_grab_status(), ALREADY_GRABBED)
        self.unlock_by_typing()
        wait_uncovered(self.desktop)


if __name__ == "__main__":
    unittest.main()
