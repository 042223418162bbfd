"""The manager's key for a deployed fleet, with the real programs on 127.0.0.1: `brivakmanager
-exportkeys` writes the keys file, a locker whose program folder holds it (as one set up from a
deployment folder) keeps it owner-only in its data folder, and then obeys that manager over TLS
without the administrator's password (the manager here does not even know it), while another
manager, with a key of its own and the same wrong password, gets the usual refusal."""
import os
import shutil
import stat
import subprocess
import tempfile
import unittest

from harness import LOOPBACK, locker_sandbox, stop_process
from manager_harness import HeadlessManager

LOCKER_PASSWORD = "the fleet password"
MANAGER_PASSWORD = "not the fleet password"


def export_keys(home, path):
    env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
    env["HOME"] = home
    done = subprocess.run([os.environ["BRIVAKMANAGER"], "-exportkeys", path], env=env, capture_output=True,
                          text=True, timeout=120)
    if done.returncode != 0:
        raise AssertionError(done.stdout + done.stderr)
    return done.stdout


class ManagerKeyTest(unittest.TestCase):
    def manager_home(self):
        home = tempfile.mkdtemp(prefix="brivak-mgrhome-")
        self.addCleanup(shutil.rmtree, home, True)
        return home

    def manager(self, home):
        manager = HeadlessManager(MANAGER_PASSWORD, home=home)
        self.addCleanup(manager.close)
        return manager

    def test_a_deployed_locker_obeys_its_managers_key_without_a_password_and_no_other(self):
        ours, theirs = self.manager_home(), self.manager_home()
        self.box = locker_sandbox(self, LOCKER_PASSWORD, AllowedRemoteIPs="127.0.0.*")
        delivered = os.path.join(self.box.bin_dir, "managerkeys.pem")
        out = export_keys(ours, delivered)
        self.assertIn("Made the manager's key pair in " + os.path.join(ours, ".config", "brivak"), out)
        with open(delivered, encoding="utf-8") as f:
            self.assertIn("-----BEGIN PUBLIC KEY-----", f.read())

        proc = self.box.start_locker("-tray")
        kept = os.path.join(self.box.app_data, "managerkeys.pem")
        self.assertIn(f"1 manager key may command this computer without a password ({kept})",
                      self.box.output(proc))
        self.assertEqual(stat.S_IMODE(os.stat(kept).st_mode), 0o600)

        manager = self.manager(ours)
        manager.send(f"lock {LOOPBACK}")
        manager.wait_output(f"RESULT lock {LOOPBACK} DONE locked")
        self.box.wait_log(f"Locked by remote address {LOOPBACK}")
        manager.send(f"unlock {LOOPBACK}")
        manager.wait_output(f"RESULT unlock {LOOPBACK} DONE unlocking")
        self.assertEqual(manager.stop(), 0)

        # Another manager: its own key, which this locker does not hold, and no right password.
        other = self.manager(theirs)
        other.send(f"lock {LOOPBACK}")
        other.wait_output(f"RESULT lock {LOOPBACK} REFUSED cant lock, not authenticated")
        self.assertNotIn("DONE", "\n".join(l for l in other.lines() if l.startswith("RESULT")))
        self.assertEqual(self.box.log_texts().count(f"Locked by remote address {LOOPBACK}"), 1)

        self.assertEqual(other.stop(), 0)

        # A new deployment brings both managers' keys: the locker takes the new file at its start,
        # and the other manager is obeyed too.
        self.assertTrue(stop_process(proc, timeout=20), self.box.output(proc))
        theirs_file = os.path.join(theirs, "managerkeys.pem")
        export_keys(theirs, theirs_file)
        with open(delivered, "a", encoding="utf-8") as f, open(theirs_file, encoding="utf-8") as g:
            f.write(g.read())
        proc = self.box.start_locker("-tray")
        self.assertIn(f"Manager keys taken from {delivered}. 2 manager keys may command this computer without "
                      f"a password ({kept})", self.box.output(proc))
        again = self.manager(theirs)
        again.send(f"lock {LOOPBACK}")
        again.wait_output(f"RESULT lock {LOOPBACK} DONE locked")
        again.send(f"unlock {LOOPBACK}")
        again.wait_output(f"RESULT unlock {LOOPBACK} DONE unlocking")
        self.assertEqual(again.stop(), 0)

if __name__ == "__main__":
    unittest.main()
