"""The manager tells a locker's state as it is: a real brivak3 killed with SIGKILL while unlocked is
shown "not answering" within two refreshes (and removed a few refreshes later), and a lock command
shows Locked in the row before any refresh. The window, with a simulated locker that stopped
answering among others that answer, is saved as screenshots/manager-not-answering.png at
1280x1024. Loopback only; every wait has a deadline."""
import os
import shutil
import signal
import tempfile
import unittest

from desktop import Xvfb
from harness import LOOPBACK, locker_sandbox, wait_for
from locker_sim import LockerSimulator, sim_address
from manager_harness import HeadlessManager, start_window

PASSWORD = "state pass"
REFRESH_MS = 1500
NOT_ANSWERING_REFRESHES = 3  # the manager keeps a silent locker this many refreshes


def refreshes(manager):
    """How many discoveries (refreshes) the manager has started so far."""
    return manager.output().count("UDP Broadcast..")


class ManagerStatesTest(unittest.TestCase):
    def start_locker(self):
        box = locker_sandbox(self, PASSWORD)
        return box, box.start_locker("-tray")

    def manager(self, settings):
        manager = HeadlessManager(PASSWORD, settings={"broadcastip": LOOPBACK, **settings},
                                  extra_args=["-eventport", "0"])
        self.addCleanup(manager.close)
        return manager

    def listed(self, manager, state):
        """Waits until the loopback locker is listed in `state`; returns its row."""
        rows = manager.wait_computers(
            lambda c: any(r[0] == LOOPBACK and r[3] == state for r in c.values()), 30,
            what=f"the locker listed {state}")
        return next((name, r) for name, r in rows.items() if r[0] == LOOPBACK)

    def test_a_locker_killed_while_unlocked_is_not_answering_within_two_refreshes(self):
        box, locker = self.start_locker()
        manager = self.manager({"autorefresh": "1", "refreshtime": str(REFRESH_MS)})
        name, row = self.listed(manager, "unlocked")
        self.assertEqual(row[1], "Unlocked")

        locker.send_signal(signal.SIGKILL)
        locker.wait(timeout=10)
        before = refreshes(manager)
        name_after, row = self.listed(manager, "not answering")
        self.assertEqual(name_after, name)
        self.assertLessEqual(refreshes(manager) - before, 2, manager.output()[-3000:])

        # Kept, not answering, for a few refreshes; then removed.
        manager.wait_computers(lambda c: name not in c, 30, what="the silent locker removed")
        self.assertGreaterEqual(refreshes(manager) - before, NOT_ANSWERING_REFRESHES)
        # The log says so once each, in words.
        lines = manager.lines()
        self.assertEqual(lines.count(f"{name} ({LOOPBACK}) is not answering"), 1, manager.output()[-3000:])
        self.assertEqual(lines.count(f"{name} ({LOOPBACK}) removed from the list: no answer for "
                                     f"{NOT_ANSWERING_REFRESHES + 1} refreshes"), 1)
        self.assertEqual(manager.stop(), 0)

    def test_after_a_lock_command_the_row_says_locked_before_the_next_refresh(self):
        box, locker = self.start_locker()
        manager = self.manager({"autorefresh": "0"})  # no refresh at all: only the command's follow-up
        name, row = self.listed(manager, "unlocked")
        manager.wait_output("Discovery complete.")
        discoveries = refreshes(manager)

        manager.send(f"lock {LOOPBACK}")
        manager.wait_output("FINISHED 1 done, 0 refused, 0 failed")
        _, row = self.listed(manager, "locked")
        self.assertEqual(row[1], "Locked")
        self.assertEqual(refreshes(manager), discoveries)
        # The log speaks to the administrator; the request stays in it for the debug view.
        self.assertIn(f"Locked {name} ({LOOPBACK})", manager.lines())
        self.assertTrue(any(line.startswith(f"Get http://{LOOPBACK}:") for line in manager.lines()))

        manager.send(f"unlock {LOOPBACK}")
        self.listed(manager, "unlocked")
        self.assertIn(f"Unlocked {name} ({LOOPBACK})", manager.lines())
        self.assertEqual(refreshes(manager), discoveries)
        self.assertEqual(manager.stop(), 0)


def build_dir():
    return os.environ.get("BRIVAK_BUILD_DIR") or os.path.dirname(os.path.dirname(os.environ["BRIVAKMANAGER"]))


@unittest.skipUnless(shutil.which("Xvfb") and shutil.which("import"), "needs Xvfb and ImageMagick's import")
class ManagerWindowNotAnsweringTest(unittest.TestCase):
    def test_window_shows_a_locker_that_stopped_answering(self):
        x = Xvfb(1280, 1024)
        self.addCleanup(x.stop)
        x.start()
        x.run("xsetroot", "-solid", "#506070", timeout=30)
        root = tempfile.mkdtemp(prefix="brivak-mgrstate-")
        self.addCleanup(shutil.rmtree, root, True)
        status_path = os.path.join(root, "computers.txt")

        def rows():
            try:
                with open(status_path, encoding="utf-8") as f:
                    return {line.split("\t")[0]: line.rstrip("\n").split("\t") for line in f if line.strip()}
            except FileNotFoundError:
                return {}

        silent_name = "SIM-GONE"
        with LockerSimulator(4, status=lambda i: ("Locked", "Unlocked")[i % 2]):
            proc = None
            with LockerSimulator(1, addresses=[sim_address(10)], name=lambda i: silent_name):
                proc = start_window(x, root, "window-pass", {"autorefresh": "1", "refreshtime": "3000"})
                self.addCleanup(lambda: proc.poll() is None and (proc.kill(), proc.wait()))
                wait_for(lambda: len(rows()) == 5 or proc.poll() is not None, 60, what="five listed lockers")
                self.assertIsNone(proc.poll())
            # That locker is gone: no discovery answer, no status reply.
            wait_for(lambda: rows().get(silent_name, [""] * 5)[4] == "not answering" or proc.poll() is not None,
                     30, what="the gone locker shown not answering")
            self.assertIsNone(proc.poll())
            path = os.path.join(build_dir(), "screenshots", "manager-not-answering.png")
            os.makedirs(os.path.dirname(path), exist_ok=True)
            # The row is painted after the change: take the picture once the screen holds still.
            previous = [b""]

            def steady():
                now = x.run("import", "-window", "root", "-depth", "8", "ppm:-", timeout=30).stdout
                same = now == previous[0]
                previous[0] = now
                return same
            wait_for(steady, 20, interval=0.3, what="a steady screen")
            x.run("import", "-window", "root", "-depth", "8", path, timeout=30)
            self.assertGreater(os.path.getsize(path), 10000)
            self.assertEqual(rows()[silent_name][4], "not answering")
            proc.send_signal(signal.SIGTERM)
            self.assertEqual(proc.wait(timeout=20), 0)


if __name__ == "__main__":
    unittest.main()
