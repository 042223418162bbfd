"""What the headless manager and the window report for real lockers that carry a command out,
refuse its credentials, or refuse its address.

Runs in a network namespace of its own (CMake starts it under "unshare -n"): the test points the
loopback's source address for 127.0.0.2-127.255.255.254 at 127.0.0.2, so that requests to those
addresses reach the locker from an address its filter checks (127.0.0.1 always passes)."""
import os
import shutil
import subprocess
import tempfile
import unittest

from desktop import Xvfb
from harness import LOOPBACK, locker_sandbox, stop_process, wait_for
from locker_sim import LockerSimulator, sim_name
from manager_harness import HeadlessManager, start_window

PASSWORD = "s3cret pass"
FILTERED = "127.0.0.5"  # reaches the locker from 127.0.0.2


def in_private_network_namespace():
    """True in a namespace holding the loopback interface alone (one that "unshare -n" made): its
    routes are the test's to change."""
    links = subprocess.run(["ip", "-o", "link", "show"], capture_output=True, text=True, check=True).stdout
    return [line.split(":")[1].strip() for line in links.splitlines()] == ["lo"]


def route_through_127_0_0_2():
    """Requests to 127.0.0.2-127.255.255.254 leave from 127.0.0.2 (the locker's filter refuses
    it); requests to 127.0.0.1 still come from 127.0.0.1, which the filter always allows."""
    if not in_private_network_namespace():
        raise AssertionError("run this test inside a network namespace of its own (unshare -n)")
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    subprocess.run(["ip", "route", "replace", "local", "127.0.0.0/8", "dev", "lo", "table", "local",
                    "proto", "kernel", "scope", "host", "src", "127.0.0.2"], check=True)


class ManagerOutcomesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        route_through_127_0_0_2()

    def manager(self, password=PASSWORD, **kwargs):
        manager = HeadlessManager(password, extra_args=["-nodiscover", "-eventport", "0"], **kwargs)
        self.addCleanup(manager.close)
        manager.wait_output("Brivak Manager v0.48 ready.")
        return manager

    def test_done_refused_by_address_and_refused_by_credentials(self):
        box = locker_sandbox(self, PASSWORD)  # remote addresses off: only 127.0.0.1 and the master
        box.start_locker("-tray")
        manager = self.manager()

        manager.send(f"lock {LOOPBACK} {FILTERED}")
        manager.wait_output("FINISHED 1 done, 1 refused, 0 failed")
        self.assertIn(f"RESULT lock {LOOPBACK} DONE locked", manager.lines())
        refused = [l for l in manager.lines() if l.startswith(f"RESULT lock {FILTERED} ")]
        self.assertEqual(len(refused), 1, manager.output())
        self.assertTrue(refused[0].startswith(f"RESULT lock {FILTERED} REFUSED OK (an empty reply"), refused[0])
        self.assertIn(f"lock {FILTERED}: refused: OK (an empty reply: the locker's allowed addresses do not "
                      "include this manager)", manager.lines())

        # "runupdatescript" may also get an empty "OK" when allowed: the check by "/query" decides.
        manager.send(f"runupdate {FILTERED} {LOOPBACK}")
        manager.wait_output("FINISHED 0 done, 1 refused, 1 failed")
        self.assertIn(f"RESULT runupdatescript {LOOPBACK} FAILED OK (nothing was run: the locker has no update "
                      "script)", manager.lines())
        self.assertTrue(any(l.startswith(f"RESULT runupdatescript {FILTERED} REFUSED ") for l in manager.lines()))
        self.assertFalse(any(" DONE " in l for l in manager.lines() if FILTERED in l), manager.output())

        # The same manager against the same computer, which now holds another password (and keeps
        # its key pair, which the manager pinned).
        keys = os.path.join(tempfile.mkdtemp(prefix="brivak-keys-"), "tls")
        self.addCleanup(shutil.rmtree, os.path.dirname(keys), True)
        shutil.copytree(os.path.join(box.app_data, "tls"), keys)
        box.close()
        other = locker_sandbox(self, "another password")
        shutil.copytree(keys, os.path.join(other.app_data, "tls"))
        other.start_locker("-tray")
        manager.send(f"lock {LOOPBACK}")
        manager.wait_output(f"RESULT lock {LOOPBACK} REFUSED cant lock, not authenticated")
        manager.send(f"unlock {LOOPBACK}")
        manager.wait_output(f"RESULT unlock {LOOPBACK} REFUSED cant Shutdown, not authenticated")
        self.assertNotIn(PASSWORD, manager.output())
        self.assertEqual(manager.stop(), 0)


@unittest.skipUnless(shutil.which("Xvfb") and shutil.which("xdotool"), "needs Xvfb and xdotool")
class ManagerWindowOutcomesTest(unittest.TestCase):
    """The window under a private Xvfb: two rows listed from simulated lockers on 127.0.0.1 and
    127.0.0.5, then, with a real locker in their place, Lock sent to both rows from the list's menu.
    The window's log (-logfile) and its list (-statusfile, with the state each row shows) tell."""

    @classmethod
    def setUpClass(cls):
        route_through_127_0_0_2()

    def setUp(self):
        self.x = Xvfb(1280, 800)
        self.addCleanup(self.x.stop)
        self.x.start()
        self.root = tempfile.mkdtemp(prefix="brivak-mgrwin-outcomes-")
        self.addCleanup(shutil.rmtree, self.root, True)

    def start_window(self):
        self.status_path = os.path.join(self.root, "computers.txt")
        self.log_path = os.path.join(self.root, "log.txt")
        proc = start_window(self.x, self.root, PASSWORD, extra_args=["-logfile", self.log_path])
        self.addCleanup(lambda: proc.poll() is None and stop_process(proc))
        return proc

    def rows(self):
        """{name: (address, state shown)} from the window's status file."""
        try:
            with open(self.status_path, encoding="utf-8") as f:
                fields = [line.rstrip("\n").split("\t") for line in f if line.strip()]
        except FileNotFoundError:
            return {}
        return {f[0]: (f[1], f[4]) for f in fields if len(f) >= 5}

    def log(self):
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def lock_every_row(self, proc):
        """Selects every row and picks "Lock Computer" from the list's pop-up menu (the sixth
        item: Refresh, Refresh this computer, Remote Desktop, Remote Console, then Lock Computer)."""
        self.x.run("xdotool", "mousemove", "40", "107", "click", "1", timeout=30)
        self.x.run("xdotool", "key", "ctrl+a", timeout=30)
        self.x.run("xdotool", "click", "3", timeout=30)
        self.x.run("xdotool", "key", "Down", "Down", "Down", "Down", "Down", "Return", timeout=30)
        self.assertIsNone(proc.poll())

    def test_window_reports_done_and_refused_with_the_lockers_text(self):
        good, filtered = sim_name(0), sim_name(1)
        with LockerSimulator(2, addresses=[LOOPBACK, FILTERED]):
            proc = self.start_window()
            wait_for(lambda: {good, filtered} <= set(self.rows()) or proc.poll() is not None, 60,
                     what="the two listed rows")
            self.assertIsNone(proc.poll(), "the window ended")
        self.assertEqual(self.rows()[good][0], LOOPBACK)
        self.assertEqual(self.rows()[filtered][0], FILTERED)

        # A real locker in their place: it carries out the command sent to 127.0.0.1 and its
        # address filter refuses the one sent to 127.0.0.5 (which reaches it from 127.0.0.2).
        box = locker_sandbox(self, PASSWORD)
        box.start_locker("-tray")
        self.lock_every_row(proc)
        done = f"lock {good} ({LOOPBACK}): done: locked"
        refused = (f"lock {filtered} ({FILTERED}): refused: OK (an empty reply: the locker's allowed addresses "
                   "do not include this manager)")
        wait_for(lambda: done in self.log() and refused in self.log(), 30, what="both outcomes in the window's log")
        wait_for(lambda: self.rows().get(filtered, ("", ""))[1] == "refused", 10, what="the refused row")
        self.assertNotEqual(self.rows()[good][1], "refused")
        # The same computer with another password keeps its key pair (the manager pinned it).
        keys = os.path.join(self.root, "tls")
        shutil.copytree(os.path.join(box.app_data, "tls"), keys)
        box.close()

        # A locker with another password refuses the manager's credentials.
        other = locker_sandbox(self, "another password")
        shutil.copytree(keys, os.path.join(other.app_data, "tls"))
        other.start_locker("-tray")
        self.lock_every_row(proc)
        wrong = f"lock {good} ({LOOPBACK}): refused: cant lock, not authenticated"
        wait_for(lambda: wrong in self.log(), 30, what="the refused credentials in the window's log")
        wait_for(lambda: self.rows().get(good, ("", ""))[1] == "refused", 10, what="the refused row")
        self.assertFalse([line for line in self.log() if ": done: " in line and filtered in line])
        self.assertNotIn(PASSWORD, "\n".join(self.log()))
        if shutil.which("import"):  # the refused rows as the window shows them
            folder = os.path.join(os.environ.get("BRIVAK_BUILD_DIR", self.root), "screenshots")
            os.makedirs(folder, exist_ok=True)
            self.x.run("import", "-window", "root", os.path.join(folder, "manager-window-refused.png"), timeout=30)
        self.assertTrue(stop_process(proc), "the window did not close on SIGTERM")
        self.assertEqual(proc.returncode, 0)


if __name__ == "__main__":
    unittest.main()
