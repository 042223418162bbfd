"""The desktop settings a lock changes, on the real brivak3 with a GSettings keyfile backend of the
test's own (never the machine's settings): AutoRun and AutoPlay (org.gnome.desktop.media-handling)
and the notification banners are changed for the lock with their originals in the record first,
and the unlock restores the originals; a record left behind (by a crash) is restored at the next
start. Task managers that show up during the lock are closed. Runs on the private two-monitor Xvfb."""
import os
import signal
import subprocess
import sys
import unittest

from desktop import wait_covered, wait_uncovered
from harness import http_get, query_text, wait_for
from locked_desktop import ALREADY_GRABBED, LockedDesktopTest, locker_settings

PASSWORD = "Policy pass 5"
MEDIA = "org.gnome.desktop.media-handling"
NOTIFICATIONS = "org.gnome.desktop.notifications"
HERE = os.path.dirname(os.path.abspath(__file__))


class DesktopPoliciesTest(LockedDesktopTest):
    def setUp(self):
        super().setUp()
        self.box.extra_env["GSETTINGS_BACKEND"] = "keyfile"
        self.record = os.path.join(self.box.app_data, "policies.state")

    def gsettings(self, *args):
        """gsettings in the program's own environment (its HOME, its keyfile)."""
        env = self.box.env()
        result = subprocess.run(["gsettings", *args], env=env, capture_output=True, text=True, timeout=10)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout.strip()

    def values(self):
        return (self.gsettings("get", MEDIA, "autorun-never"), self.gsettings("get", MEDIA, "automount-open"),
                self.gsettings("get", NOTIFICATIONS, "show-banners"))

    def output(self, index=0):
        return self.box.output(self.box.procs[index])

    def test_a_lock_changes_the_settings_with_a_record_and_its_end_restores_the_originals(self):
        self.box.write_registry(locker_settings(PASSWORD, Security={"idleLock": "0"}))
        # Originals of the user's own: AutoRun off already is left alone; the others change.
        self.gsettings("set", MEDIA, "autorun-never", "false")
        self.gsettings("set", MEDIA, "automount-open", "true")
        self.gsettings("set", NOTIFICATIONS, "show-banners", "true")
        first = self.box.start_locker()
        wait_covered(self.desktop, timeout=30)
        wait_for(lambda: self.values()[1:] == ("false", "false"), 10, what="AutoPlay and banners off for the lock")
        with open(self.record, encoding="utf-8") as f:
            record = f.read()
        self.assertIn(f"{MEDIA}\tautomount-open\ttrue\n", record)
        self.assertIn(f"{NOTIFICATIONS}\tshow-banners\ttrue\n", record)
        self.assertEqual(os.stat(self.record).st_mode & 0o777, 0o600)

        # kill -9 while locked: the watchdog's next start restores the record first, then locks again
        # (and changes them again, recorded anew).
        os.kill(first.pid, signal.SIGKILL)
        first.wait(timeout=5)
        wait_for(lambda: len(self.box.programs(self.box.exe)) == 1, 15, what="the watchdog's new brivak3")
        wait_for(lambda: self.box.log_texts().count("Brivak was stopped while locked: locking again.") >= 1, 20,
                 what="the new start locking again")
        wait_covered(self.desktop, timeout=30)
        wait_for(lambda: self.desktop.keyboard_grab_status() == ALREADY_GRABBED, 15, what="the new lock's grab")
        wait_for(lambda: os.path.exists(self.record), 10, what="the new lock's record")
        reply = http_get("/unlock?" + query_text(s_username="", s_password=PASSWORD))
        self.assertEqual(reply.reason, "unlocking")
        wait_uncovered(self.desktop)
        wait_for(lambda: not os.path.exists(self.record), 10, what="the record removed at the end of the lock")
        autorun, automount, banners = self.values()
        self.assertEqual((automount, banners), ("true", "true"), "the originals, not the lock's values")
        self.assertEqual(autorun, "false")

    def test_a_policy_record_left_behind_is_restored_at_the_next_start(self):
        self.box.write_registry(locker_settings(PASSWORD))
        # What a crash leaves: the lock's values in the desktop, the originals in the record.
        self.gsettings("set", MEDIA, "automount-open", "false")
        self.gsettings("set", NOTIFICATIONS, "show-banners", "false")
        os.makedirs(self.box.app_data, exist_ok=True)
        with open(self.record, "w", encoding="utf-8") as f:
            f.write(f"{MEDIA}\tautomount-open\ttrue\n{NOTIFICATIONS}\tshow-banners\ttrue\n")
        proc = self.box.start_locker("-tray")
        wait_for(lambda: not os.path.exists(self.record), 15, what="the record restored and removed")
        self.assertEqual(self.values()[1:], ("true", "true"))
        self.assertIn("Restoring the desktop settings a lock left changed...", self.box.output(proc))
        wait_uncovered(self.desktop)  # no lock came of it

    def test_task_managers_that_show_up_during_the_lock_are_closed(self):
        self.box.write_registry(locker_settings(
            PASSWORD, Security={"idleLock": "0", "StopTaskMgr": "1", "TaskMgrScanTime": "200"}))
        self.box.start_locker("-showdebug")
        wait_covered(self.desktop, timeout=30)
        wait_for(lambda: self.desktop.keyboard_grab_status() == ALREADY_GRABBED, 10, what="the lock's grab")
        def client(title, wm_class, *extra):
            proc = subprocess.Popen([sys.executable, os.path.join(HERE, "task_manager_window.py"),
                                     self.desktop.display, title, wm_class, *extra],
                                    cwd=HERE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            self.addCleanup(lambda: proc.poll() is None and proc.kill())
            self.assertEqual(proc.stdout.readline().strip(), "mapped")
            return proc

        # An editor's window is there all along: the scans that close the others leave it.
        editor = client("notes.txt - Editor", "Gedit", "--delete")
        # Without a window manager: WM_DELETE_WINDOW where the window takes it, else XKillClient.
        for title, wm_class, extra, status in (("Task Manager", "Notes", ["--delete"], 0),
                                                ("System Monitor", "Gnome-system-monitor", [], 1),
                                                ("Windows Task Manager", "Taskmgr", [], 1)):
            proc = client(title, wm_class, *extra)
            proc.wait(timeout=5)
            self.assertEqual(proc.returncode, status, title)
        wait_for(lambda: self.output().count("(TMTimer) Closed taskmanger handle: ") >= 3, 5,
                 what="the scan's debug lines")
        self.assertIsNone(editor.poll(), "the editor's window is no task manager")

if __name__ == "__main__":
    unittest.main()
