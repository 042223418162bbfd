"""StartupMode 2 with the packaged autostart script on the private two-monitor Xvfb: the entry of the
initialization phase ("brivak3-autostart locked") starts brivak3 locked at once; after the first
unlock brivak3 stays in the tray, and its remote control locks it again. The entry of the
applications phase starts nothing in this mode. Prints the time from the autostart to the covers."""
import os
import shutil
import subprocess
import sys
import time
import unittest

from harness import LOOPBACK, http_get, query_text, stop_process, wait_for, wait_ports_free
from locked_desktop import ALREADY_GRABBED, LockedDesktopTest, locker_settings

PASSWORD = "Open sesame 2"
SCRIPT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "packaging",
                                       "brivak3-autostart"))


class LockedAtLogOnTest(LockedDesktopTest):
    def setUp(self):
        super().setUp()
        self.box.write_registry(locker_settings(PASSWORD, General={"StartupMode": "2"}))
        # As the package installs it: the script beside the program.
        self.script = os.path.join(self.box.bin_dir, "brivak3-autostart")
        shutil.copy2(SCRIPT, self.script)

    def autostart(self, *args):
        """Runs the packaged script as the session's autostart would, with the sandbox's environment."""
        out = open(os.path.join(self.box.root, f"autostart-{len(self.box.procs)}.txt"), "wb")
        proc = subprocess.Popen([self.script, *args], env=self.box.env(), stdout=out, stderr=subprocess.STDOUT,
                                stdin=subprocess.DEVNULL)
        proc.out_path = out.name
        out.close()
        self.box.procs.append(proc)
        return proc

    def test_started_locked_at_log_on_and_in_the_tray_after_the_unlock(self):
        # The applications-phase entry leaves this mode to the other one.
        early = self.autostart()
        self.assertEqual(early.wait(timeout=15), 0)
        self.assertEqual(self.box.programs(self.box.exe), [])

        wait_ports_free()
        started = time.monotonic()
        proc = self.autostart("locked")
        wait_for(lambda: self.desktop.covered(), 30, what="the covers")
        to_covers = time.monotonic() - started
        print(f"\nStartupMode 2: {to_covers * 1000:.0f} ms from the autostart to every monitor covered",
              file=sys.stderr)
        wait_for(lambda: self.desktop.keyboard_grab_status() == ALREADY_GRABBED, 20, what="the lock's grab")
        self.assertEqual(self.box.programs(self.box.exe), [proc.pid], "the script became brivak3")

        wait_for(lambda: "Connectivity established" in self.box.output(proc), 30, what="the command server")
        self.desktop.type_text(PASSWORD)
        self.desktop.key("Return")
        wait_for(lambda: self.desktop.uncovered(), 20, what="the first unlock")
        self.box.wait_output(proc, "Closing window...", timeout=20)
        # Still running, and its remote control locks it again: the tray state, not the end.
        self.assertIsNone(proc.poll(), "brivak3 goes on after the first unlock:\n" + self.box.output(proc))
        good = query_text(s_username="", s_password=PASSWORD)
        self.assertEqual(http_get("/lock?" + good).reason, "locked")
        self.box.wait_log(f"Locked by remote address {LOOPBACK}")
        wait_for(lambda: self.desktop.covered(), 30, what="the second lock")
        self.assertEqual(http_get("/unlock?" + good).reason, "unlocking")
        wait_for(lambda: self.desktop.uncovered(), 20, what="the second unlock")
        self.assertIsNone(proc.poll())
        self.assertTrue(stop_process(proc))


if __name__ == "__main__":
    unittest.main()
