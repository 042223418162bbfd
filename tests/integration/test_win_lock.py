"""brivak3.exe under Wine on a two-monitor Xorg dummy desktop: an HTTP /lock covers every pixel of
both monitors, a wrong password typed into the SLF layout's box keeps the lock (and is written to
the day log), the right one ends it. Run by scripts/test-win64.sh in a network namespace of its own;
BRIVAK3_EXE names the program, BRIVAK_SCREENSHOTS the folder for the lock screen's picture."""
import os
import time
import unittest

from desktop import PixelSampler, wait_covered, wait_uncovered
from harness import http_get, query_text, wait_for
from wine_desktop import DummyDesktop, WineLocker, WinePrefix, private_loopback

PASSWORD = "sesame"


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

    def test_a_lock_covers_both_monitors_and_only_the_right_password_ends_it(self):
        proc = self.locker.start_locker("-tray")
        # Wine's desktop process paints the root at its start: the desktop colour is set afterwards.
        self.desktop.run("xsetroot", "-solid", "red")
        sampler = PixelSampler(self.desktop.display)
        self.addCleanup(sampler.close)
        wait_for(sampler.all_desktop, 10, what="the desktop showing before the lock")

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
        self.locker.wait_log("Bad Password entered to exit Brivak: wrong1")
        self.assertTrue(self.desktop.covered(), "a wrong password keeps the lock")

        self.desktop.type_text(PASSWORD)
        self.desktop.key("Return")
        wait_uncovered(self.desktop, 20)
        self.assertIsNone(proc.poll(), "the locker goes back to the tray:\n" + self.locker.output(proc))


if __name__ == "__main__":
    unittest.main()
