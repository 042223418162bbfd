"""brivak3.exe's system services under Wine on the two-monitor Xorg dummy desktop: "/standby" and
"/hibernate" lock first and then call SetSuspendState (a stand-in powrprof.dll beside the program
records the call and sleeps nothing); a drive whose Brivak2Go\\settings.ini asks for it locks when the
system announces it (a drive letter of the prefix pointing at a temporary folder, announced with the
system's WM_DEVICECHANGE broadcast), an unprepared one does not (while locked, with USBprompt, it
brings the offer to prepare it over the lock), and its removal is logged; a lock
with suspendNetwork releases the leases through the IP Helper (here in the test's own network
namespace, where Wine finds no adapter to release), records that before, and a start after a kill
restores the network from that record; the system's power notifications reach the master station as
"/pe:" reports. Run by
scripts/test-win64.sh in a network namespace of its own; BRIVAK3_EXE names the program, POWRPROF_STANDIN
the stand-in DLL, DEVICECHANGE_EXE and POWERBROADCAST_EXE the broadcasters."""
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import unittest

from desktop import wait_covered, wait_uncovered
from harness import http_get, port_is_free, query_text, wait_for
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

    def log_mark(self):
        """Where the day log's next line will stand (the log holds the module's earlier tests too)."""
        texts = self.locker.log_texts()
        return len(texts) - 1 if texts and texts[-1] == "" else len(texts)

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
        before = self.log_mark()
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

    def test_a_network_suspension_is_recorded_and_a_kill_leaves_it_for_the_next_start_to_restore(self):
        self.prefix.set_values("Brivak 3.0\\Security", {"suspendNetwork": "1"})
        self.addCleanup(self.prefix.set_values, "Brivak 3.0\\Security", {"suspendNetwork": "0"})
        record = os.path.join(self.locker.app_data, "network.state")
        proc = self.start_in_tray()
        before = self.log_mark()
        http_get("/lock?" + query_text(s_username="", s_password=PASSWORD))
        wait_covered(self.desktop, 30)
        self.locker.wait_log("Network access suspended")
        self.assertTrue(os.path.exists(record), "the suspension is recorded while it lasts")

        os.kill(proc.pid, signal.SIGKILL)
        proc.wait(timeout=10)
        self.assertTrue(os.path.exists(record), "a kill leaves the record behind")
        # The watchdog starts the program again (its output goes to the first instance's): the record
        # is restored first, then the lock is taken up again and suspends anew.
        wait_for(lambda: "Restoring Network Access..." in self.locker.output(proc), 60,
                 what="the next start restoring the network")
        self.locker.wait_log("Brivak was stopped while locked: locking again.", timeout=60)
        wait_for(lambda: self.locker.log_texts()[before:].count("Network access suspended") == 2, 30,
                 what="the new lock's suspension")
        wait_for(lambda: "Keyboard and mouse taken over from the watchdog." in self.locker.output(proc), 30,
                 what="the new lock's hook")
        self.desktop.type_text(PASSWORD)
        self.desktop.key("Return")
        wait_uncovered(self.desktop, 20)
        wait_for(lambda: not os.path.exists(record), 10, what="the record to go with the restore")
        self.assertEqual(self.locker.log_texts()[before:].count("Network access resumed"), 2,
                         "restored once after the kill and once at the unlock")
        # The instance the watchdog started is no child of the test's: a stop request ends it.
        self.locker.start("/r").wait(timeout=60)
        wait_for(lambda: port_is_free(8777), 30, what="the restarted instance to end")

    def test_an_unprepared_drive_arriving_while_locked_brings_the_offer_over_the_lock(self):
        self.prefix.set_values("Brivak 3.0\\Security", {"USBprompt": "1"})
        self.addCleanup(self.prefix.set_values, "Brivak 3.0\\Security", {"USBprompt": "0"})
        self.drive("P", None)
        proc = self.start_in_tray()
        http_get("/lock?" + query_text(s_username="", s_password=PASSWORD))
        wait_covered(self.desktop, 30)
        self.announce("arrival", "P")
        wait_for(lambda: self.desktop.visible("Removable Media detected"), 15, what="the offer to prepare the drive")
        shots = os.environ.get("BRIVAK_SCREENSHOTS")
        if shots:
            self.desktop.save_png(os.path.join(shots, "win-usb-offer.png"))
        self.desktop.key("Escape")  # Cancel: the lock stays as it was
        wait_for(lambda: not self.desktop.visible("Removable Media detected"), 10, what="the offer to close")
        self.assertTrue(self.desktop.covered(), "a cancelled offer leaves the lock up")
        self.unlock(proc)

    def test_power_notifications_are_reported_to_the_master_station(self):
        master = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)  # MasterIP is 127.0.0.1
        self.addCleanup(master.close)
        master.bind(("127.0.0.1", 8778))
        master.settimeout(15)
        self.start_in_tray()
        for code, report in ((4, "/pe:System is suspending..."),
                             (18, "/pe:System is resuming automatically after an event..."),
                             (7, "/pe:System is resuming operations after suspending..."),
                             (10, "/pe:")):
            with self.subTest(code=code):
                subprocess.run(["wine", os.environ["POWERBROADCAST_EXE"], str(code)], env=self.prefix.env(), check=True,
                               timeout=60)
                self.assertEqual(master.recvfrom(8192)[0].decode("ascii"), report)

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
        before = self.log_mark()

        self.announce("arrival", "N")  # no drive file: nothing happens
        self.announce("arrival", "M")
        wait_covered(self.desktop, 30)
        self.locker.wait_log("Locked by USB Drive insertion")
        wait_for(lambda: any(t.startswith("Brivak 3.1 started by ") and t.endswith(" (USB Drive insertion)")
                             for t in self.locker.log_texts()[before:]), 10, what="the start line naming the drive")
        texts = self.locker.log_texts()[before:]
        self.assertEqual(texts.count("Locked by USB Drive insertion"), 1, "only the prepared drive locks")
        self.assertEqual(len([t for t in texts if t.startswith("Brivak 3.1 started by ")]), 1)
        shots = os.environ.get("BRIVAK_SCREENSHOTS")
        if shots:
            self.desktop.save_png(os.path.join(shots, "win-lock-by-drive.png"))

        # Inserted again while locked it changes nothing; its removal is written to the day log.
        self.announce("arrival", "M")
        self.announce("removal", "M")
        self.locker.wait_log("USB Removed:  ()")
        self.assertEqual(self.locker.log_texts()[before:].count("Locked by USB Drive insertion"), 1)
        self.unlock(proc)


if __name__ == "__main__":
    unittest.main()
