"""brivak3.exe's system services under Wine on the two-monitor Xorg dummy desktop: "/standby" and
"/hibernate" lock first and then call SetSuspendState (a stand-in powrprof.dll beside the program
records the call and sleeps nothing); a drive whose Brivak2Go\\settings.ini asks for it locks when the
system announces it (a drive letter of the prefix pointing at a temporary folder, announced with the
system's WM_DEVICECHANGE broadcast), an unprepared one does not, and its removal is logged. Run by
scripts/test-win64.sh in a network namespace of its own; BRIVAK3_EXE names the program, POWRPROF_STANDIN
the stand-in DLL and DEVICECHANGE_EXE the broadcaster."""
import os
import shutil
import subprocess
import tempfile
import unittest

from desktop import wait_covered, wait_uncovered
from harness import http_get, query_text, wait_for
from wine_desktop import DummyDesktop, WineLocker, WinePrefix, private_loopback

PASSWORD = "sesame"


class WinSystemTest(unittest.TestCase):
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
        # No idle lock: the desktop gets no input while the tests wait.
        self.locker = WineLocker(self.prefix, PASSWORD, idleLock="0")
        self.addCleanup(self.locker.close)

    def start_in_tray(self):
        proc = self.locker.start_locker("-tray")
        self.desktop.run("xsetroot", "-solid", "red")
        # The start-up is over once the watchdog it starts runs.
        wait_for(lambda: "brivak3-watchdog: running" in self.locker.output(proc), 30, what="the lock's watchdog")
        return proc

    def unlock(self, proc):
        self.desktop.type_text(PASSWORD)
        self.desktop.key("Return")
        wait_uncovered(self.desktop, 20)
        self.assertIsNone(proc.poll(), "the locker goes back to the tray:\n" + self.locker.output(proc))

    def test_standby_and_hibernate_lock_first_then_ask_the_system_to_sleep(self):
        shutil.copy2(os.environ["POWRPROF_STANDIN"], os.path.join(self.locker.bin_dir, "powrprof.dll"))
        # Wine prefers its own system DLLs to one beside the program unless told otherwise, for this program only.
        self.prefix.set_values("Software\\Wine\\AppDefaults\\brivak3.exe\\DllOverrides", {"powrprof": "native"})
        record = os.path.join(self.locker.bin_dir, "powrprof-calls.txt")
        self.addCleanup(lambda: os.path.exists(record) and os.remove(record))
        proc = self.start_in_tray()
        before = len(self.locker.log_texts())  # the day log holds the module's earlier tests too
        for path, reply_text, log_line, call in (
                ("/standby", "Standing by..", "System going into Stand By",
                 "SetSuspendState hibernate=0 force=0 wakeupEventsDisabled=0"),
                ("/hibernate", "Hibernating...", "System going into Hibernate",
                 "SetSuspendState hibernate=1 force=0 wakeupEventsDisabled=0")):
            with self.subTest(path=path):
                reply = http_get(path + "?" + query_text(s_username="", s_password=PASSWORD), timeout=20)
                self.assertEqual(reply.status, 200, reply.raw)
                self.assertIn(reply_text, reply.body)
                self.assertTrue(self.desktop.covered(), "the screens are locked before the machine sleeps")
                self.assertIn(log_line, self.locker.log_texts()[before:])
                with open(record, encoding="ascii") as f:
                    self.assertEqual(f.read().splitlines()[-1], call)
        texts = self.locker.log_texts()[before:]
        started = [i for i, t in enumerate(texts) if t.startswith("Brivak 3.1 started by ")]
        self.assertEqual(len(started), 1, "the second request finds the lock standing")
        self.assertLess(started[0], texts.index("System going into Stand By"), "the lock comes first")
        with open(record, encoding="ascii") as f:
            self.assertEqual(len(f.read().splitlines()), 2, "one call per request")
        self.unlock(proc)

    def drive(self, letter, settings):
        """A drive letter of the prefix for a new temporary folder; with `settings`, its
        Brivak2Go\\settings.ini."""
        folder = tempfile.mkdtemp(prefix="brivak-drive-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        if settings is not None:
            os.makedirs(os.path.join(folder, "Brivak2Go"))
            with open(os.path.join(folder, "Brivak2Go", "settings.ini"), "w", encoding="ascii", newline="\r\n") as f:
                f.write(settings)
        link = os.path.join(self.prefix.path, "dosdevices", letter.lower() + ":")
        os.symlink(folder, link)
        self.addCleanup(os.remove, link)
        return folder

    def announce(self, event, letter):
        subprocess.run(["wine", os.environ["DEVICECHANGE_EXE"], event, letter], env=self.prefix.env(), check=True,
                       timeout=60)

    def test_a_prepared_drive_locks_when_it_arrives_and_its_removal_is_logged(self):
        self.drive("N", None)
        self.drive("M", "[USB]\nlockOnInsert=1\n")
        proc = self.start_in_tray()

        self.announce("arrival", "N")  # no drive file: nothing happens
        self.announce("arrival", "M")
        wait_covered(self.desktop, 30)
        self.locker.wait_log("Locked by USB Drive insertion")
        wait_for(lambda: any(t.startswith("Brivak 3.1 started by ") and t.endswith(" (USB Drive insertion)")
                             for t in self.locker.log_texts()), 10, what="the start line naming the drive")
        texts = self.locker.log_texts()
        self.assertEqual(texts.count("Locked by USB Drive insertion"), 1, "only the prepared drive locks")
        self.assertEqual(len([t for t in texts if t.startswith("Brivak 3.1 started by ")]), 1)
        shots = os.environ.get("BRIVAK_SCREENSHOTS")
        if shots:
            self.desktop.save_png(os.path.join(shots, "win-lock-by-drive.png"))

        # Inserted again while locked it changes nothing; its removal is written to the day log.
        self.announce("arrival", "M")
        self.announce("removal", "M")
        self.locker.wait_log("USB Removed:  ()")
        self.assertEqual(self.locker.log_texts().count("Locked by USB Drive insertion"), 1)
        self.unlock(proc)


if __name__ == "__main__":
    unittest.main()
