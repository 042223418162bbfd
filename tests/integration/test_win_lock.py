"""brivak3.exe under Wine on a two-monitor Xorg dummy desktop: an HTTP /lock covers every pixel of
both monitors, a wrong password typed into the SLF layout's box keeps the lock (and is written to
the day log), the right one ends it; while locked, another program's keyboard hook sees letters but
not the ways out. Run by scripts/test-win64.sh in a network namespace of its own; BRIVAK3_EXE names
the program, KEYSPY_EXE the other program's hook, BRIVAK_SCREENSHOTS the folder for the lock
screen's picture."""
import os
import subprocess
import time
import unittest

from desktop import PixelSampler, wait_covered, wait_uncovered
from harness import http_get, query_text, wait_for
from wine_desktop import DummyDesktop, KeySpy, WineLocker, WinePrefix, private_loopback

PASSWORD = "sesame"
# Windows' virtual keys.
VK_TAB, VK_ESCAPE, VK_LWIN = 9, 27, 91
# The ways out pressed in the keys test, with xdotool's names.
WAYS_OUT = ["super", "super+Tab", "alt+Tab", "ctrl+Escape"]


class WinLockTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        private_loopback()
        cls.desktop = DummyDesktop().start()
        cls.prefix = WinePrefix(cls.desktop.display)

    @classmethod
    def tearDownClass(cls):
        cls.prefix.close()
        cls.desktop.stop()

    def setUp(self):
        self.locker = WineLocker(self.prefix, PASSWORD)
        self.addCleanup(self.locker.close)
        self.addCleanup(self.prefix.set_values, "Brivak 3.0\\Security", {"idleLock": "0"})

    def test_a_lock_covers_both_monitors_and_only_the_right_password_ends_it(self):
        proc = self.locker.start_locker("-tray")
        # Wine's desktop process paints the root at its start: the desktop colour is set afterwards.
        self.desktop.run("xsetroot", "-solid", "red")
        sampler = PixelSampler(self.desktop.display)
        self.addCleanup(sampler.close)
        wait_for(sampler.all_desktop, 10, what="the desktop showing before the lock")
        # The start-up is over once the watchdog it starts runs (a request before waits for that).
        wait_for(lambda: "brivak3-watchdog: running" in self.locker.output(proc), 30, what="the lock's watchdog")

        asked = time.monotonic()
        reply = http_get("/lock?" + query_text(s_username="", s_password=PASSWORD))
        self.assertEqual(reply.status, 200, reply.raw)
        wait_for(sampler.all_covered, 10, interval=0.005, what="both monitors covered")
        covered_ms = (time.monotonic() - asked) * 1000
        print(f"\n/lock -> every sample covered: {covered_ms:.0f} ms", flush=True)
        wait_covered(self.desktop)
        shots = os.environ.get("BRIVAK_SCREENSHOTS")
        if shots:
            self.desktop.save_png(os.path.join(shots, "win-lockscreen-simple.png"))

        # The password box has the focus; a wrong password leaves every monitor covered.
        self.desktop.type_text("wrong1")
        self.desktop.key("Return")
        self.locker.wait_log("Bad Password entered to exit Brivak: ")  # the user's name only, never the guess
        self.assertTrue(self.desktop.covered(), "a wrong password keeps the lock")

        self.desktop.type_text(PASSWORD)
        self.desktop.key("Return")
        wait_uncovered(self.desktop, 20)
        self.assertIsNone(proc.poll(), "the locker goes back to the tray:\n" + self.locker.output(proc))

    def spy_keys(self):
        """Starts the key spy (a hook installed before the lock's) and returns a function that reads
        the virtual keys it has seen so far."""
        spy = KeySpy(self.prefix, self.locker.bin_dir)
        self.addCleanup(spy.close)
        return spy.seen

    def press_ways_out_then(self, letter, seen):
        before = len(seen())
        for keys in WAYS_OUT:
            self.desktop.key(keys)
        self.desktop.key(letter)
        wait_for(lambda: ord(letter.upper()) in seen()[before:], 10, what=f"the spy seeing {letter!r}")
        return seen()[before:]

    def test_while_locked_another_programs_hook_sees_letters_but_not_the_ways_out(self):
        self.locker.start_locker("-tray")
        self.desktop.run("xsetroot", "-solid", "red")
        seen = self.spy_keys()
        http_get("/lock?" + query_text(s_username="", s_password=PASSWORD))
        wait_covered(self.desktop)

        locked = self.press_ways_out_then("q", seen)
        for key in (VK_LWIN, VK_TAB, VK_ESCAPE):
            self.assertNotIn(key, locked, f"virtual key {key} got past the lock's hook")
        self.assertTrue(self.desktop.covered(), "the ways out leave the lock up")

        # The box now holds the letter typed above (Ctrl+A is the lock's "Change Away Message").
        self.desktop.key("End", "shift+Home", "BackSpace")
        self.desktop.type_text(PASSWORD)
        self.desktop.key("Return")
        wait_for(lambda: self.desktop.red_pixels() > 0, 20, what="the desktop showing again")
        self.desktop.run("xdotool", "mousemove", "200", "200")  # over the spy's window
        unlocked = self.press_ways_out_then("w", seen)
        for key in (VK_LWIN, VK_TAB, VK_ESCAPE):
            self.assertIn(key, unlocked, f"virtual key {key} after the unlock")

    def test_a_second_start_locks_the_first_and_alt_f4_asks_for_the_password(self):
        first = self.locker.start_locker("-tray")
        self.desktop.run("xsetroot", "-solid", "red")
        second = self.locker.start()
        self.assertEqual(second.wait(timeout=60), 0, self.locker.output(second))
        wait_covered(self.desktop, 30)
        self.assertIsNone(first.poll(), "the first instance holds the lock")

        # Alt+F4 opens the password prompt above the lock; Escape closes it and the lock stays.
        wait_for(lambda: not self.desktop.visible("Unlock Brivak"), 5, what="no prompt yet")
        self.desktop.key("alt+F4")
        wait_for(lambda: self.desktop.visible("Unlock Brivak"), 10, what="the password prompt")
        self.desktop.key("Escape")
        wait_for(lambda: not self.desktop.visible("Unlock Brivak"), 10, what="the prompt to close")
        self.assertTrue(self.desktop.covered(), "a cancelled prompt leaves the lock up")

        self.desktop.type_text(PASSWORD)
        self.desktop.key("Return")
        wait_for(lambda: self.desktop.red_pixels() > 0, 20, what="the desktop showing again")

    def test_the_idle_lock_covers_after_lock_time_without_input(self):
        # GetLastInputInfo counts the input Wine receives; none comes while the test waits.
        self.prefix.set_values("Brivak 3.0\\Security", {"idleLock": "1", "lockTime": "3"})
        self.locker.start_locker("-tray")
        self.desktop.run("xsetroot", "-solid", "red")
        reply = http_get("/query?" + query_text(s_username="", s_password=PASSWORD))
        self.assertEqual(reply.status, 200, reply.raw)
        self.assertRegex(reply.body, r"<idletime>\d+</idletime>")
        wait_covered(self.desktop, 30)
        wait_for(lambda: any(t.startswith("Brivak 3.1 started by ") and t.endswith(" (Idle Timeout)")
                             for t in self.locker.log_texts()), 10, what="the start line naming the idle trigger")
        self.desktop.type_text(PASSWORD)
        self.desktop.key("Return")
        wait_for(lambda: self.desktop.red_pixels() > 0, 20, what="the desktop showing again")


if __name__ == "__main__":
    unittest.main()
