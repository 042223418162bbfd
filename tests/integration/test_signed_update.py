"""The signed update, end to end on the private Xvfb and the loopback: the master's data folder holds
the manager's keys file (written by `brivakmanager -exportkeys`), F3 on the lock writes the
deployment folder with it, and `brivakmanager -signdeploy` signs the folder's manifest. A locker that
got the keys at its first deployment then runs the generated update.sh against an rsync daemon on
127.0.0.1: the signed folder is installed; a changed, added or missing file, a signature by another
manager or no manifest at all installs nothing (every file of the locker stays as it was) and leaves
a line in the locker's day log. A locker without keys installs unchecked, as before."""
import hashlib
import os
import re
import shutil
import stat
import subprocess
import tempfile
import unittest

from harness import wait_for
from locked_desktop import LockedDesktopTest
from test_deployment import PASSWORD, DeploymentSteps

SECRET = "deploy secret 9"


def manager_command(home, *args):
    """`brivakmanager` with one of its key commands, in HOME `home`; returns its output."""
    env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
    env["HOME"] = home
    done = subprocess.run([os.environ["BRIVAKMANAGER"], *args], env=env, capture_output=True, text=True,
                          timeout=120)
    if done.returncode != 0:
        raise AssertionError(f"brivakmanager {' '.join(args)} failed:\n{done.stdout}{done.stderr}")
    return done.stdout


def tree(folder, skip=()):
    """{relative path: (mode, SHA-256)} of every file below `folder`, paths starting with `skip` left out."""
    found = {}
    for base, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(base, name)
            relative = os.path.relpath(path, folder)
            if relative.startswith(tuple(skip)):
                continue
            with open(path, "rb") as f:
                found[relative] = (stat.S_IMODE(os.lstat(path).st_mode), hashlib.sha256(f.read()).hexdigest())
    return found


class SignedUpdateTest(DeploymentSteps, LockedDesktopTest):
    def make_signed_deployment(self):
        """The master: its manager's keys in the locker's data folder, F3, then the signature."""
        self.master_home = self.box.home  # the manager runs as the same user on the master
        os.makedirs(self.box.app_data, exist_ok=True)
        keys = os.path.join(self.box.app_data, "managerkeys.pem")
        out = manager_command(self.master_home, "-exportkeys", keys)
        self.assertIn("Manager keys written to " + keys, out)
        self.assertTrue(os.path.exists(os.path.join(self.master_home, ".config", "brivak", "managerkey.key")))
        self.assertEqual(stat.S_IMODE(os.stat(os.path.join(self.master_home, ".config", "brivak",
                                                          "managerkey.key")).st_mode), 0o600)
        self.box.write_registry(self.settings())
        self.start_locked()
        self.deploy_with_f3()
        self.assert_deployed()
        with open(os.path.join(self.deploy, "managerkeys.pem"), encoding="utf-8") as f:
            self.assertIn("-----BEGIN PUBLIC KEY-----", f.read())
        # The master's locker is done: unlocked and ended, so that nothing else writes meanwhile.
        self.desktop.type_text(PASSWORD)
        self.desktop.key("Return")
        wait_for(lambda: self.desktop.uncovered(), 20, what="the unlock")
        with open(os.path.join(self.deploy, "readme.txt"), "w") as f:
            f.write("release 2\n")
        out = manager_command(self.master_home, "-signdeploy", self.deploy)
        self.assertRegex(out, r"Signed the deployment folder .*: \d+ files listed")
        # The administrator takes the programs out of the folder (the lockers here only record how
        # update.sh calls brivak3) and signs it again, as after any change.
        for name in ("brivak3", "brivak3-watchdog", "brivak3-browser.so", "brivakmanager"):
            if os.path.exists(os.path.join(self.deploy, name)):
                os.unlink(os.path.join(self.deploy, name))
        out = manager_command(self.master_home, "-signdeploy", self.deploy)
        self.assertRegex(out, r"Signed the deployment folder .*: \d+ files listed")
        self.assertTrue(os.path.exists(os.path.join(self.deploy, "manifest.sig")))

    def new_locker(self, with_keys=True):
        """A deployed locker: its own HOME with the rsync secret, the keys of its first deployment
        (owner-only) when `with_keys`, and a program folder whose brivak3 only records its calls."""
        root = tempfile.mkdtemp(prefix="brivak-upd-")
        self.addCleanup(shutil.rmtree, root, True)
        home = os.path.join(root, "home")
        config = os.path.join(home, ".config", "brivak")
        data = os.path.join(home, ".local", "share", "Brivak 3.0")
        app = os.path.join(root, "app") + "/"
        tmp = os.path.join(root, "tmp")
        for folder in (config, data, app, tmp):
            os.makedirs(folder, mode=0o700)
        fd = os.open(os.path.join(config, "deploy.secret"), os.O_WRONLY | os.O_CREAT, 0o600)
        with os.fdopen(fd, "w") as f:
            f.write(SECRET + "\n")
        if with_keys:
            shutil.copy(os.path.join(self.deploy, "managerkeys.pem"), os.path.join(data, "managerkeys.pem"))
            os.chmod(os.path.join(data, "managerkeys.pem"), 0o600)
        calls = os.path.join(root, "calls.txt")
        with open(os.path.join(app, "brivak3"), "w") as f:
            f.write(f"#!/bin/sh\necho \"$@\" >> '{calls}'\n")
        os.chmod(os.path.join(app, "brivak3"), 0o755)
        with open(os.path.join(app, "readme.txt"), "w") as f:
            f.write("release 1\n")
        # This locker's copy of the script: the master's, for a program folder at another place.
        with open(os.path.join(self.deploy, "update.sh"), encoding="utf-8") as f:
            script = f.read()
        master_app = f"APPPATH='{self.box.bin_dir}/'"
        self.assertIn(master_app, script)
        script_path = os.path.join(root, "update.sh")
        with open(script_path, "w", encoding="utf-8") as f:
            f.write(script.replace(master_app, f"APPPATH='{app}'"))
        os.chmod(script_path, 0o755)
        return {"home": home, "data": data, "app": app, "script": script_path, "calls": calls, "tmp": tmp}

    def run_update(self, locker):
        """Runs the locker's update.sh; returns its output once it has started brivak3 again."""
        env = {k: v for k, v in os.environ.items()
               if not k.startswith("XDG_") and k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        env["HOME"] = locker["home"]
        env["TMPDIR"] = locker["tmp"]
        done = subprocess.run([locker["script"]], env=env, stdin=subprocess.DEVNULL, capture_output=True,
                              text=True, timeout=240)
        out = done.stdout + done.stderr
        self.assertIn("Process Complete. Running Brivak.", out)

        def calls():
            with open(locker["calls"]) as f:
                return f.read().splitlines()
        # "/r" first; the start at the end runs in the background.
        wait_for(lambda: len(calls()) >= 2, 30, what="brivak3 started again by the script")
        self.assertEqual(calls(), ["/r", ""])
        self.assertEqual(os.listdir(locker["tmp"]), [], "the private copy is removed")
        return out

    def day_log(self, locker):
        logs = os.path.join(locker["data"], "Logs")
        if not os.path.isdir(logs):
            return ""
        text = ""
        for name in sorted(os.listdir(logs)):
            with open(os.path.join(logs, name), encoding="utf-8", newline="") as f:
                text += f.read()
        return text

    def serve(self, change=None):
        """A copy of the signed folder, changed by `change(folder)`, published by the rsync daemon."""
        served = tempfile.mkdtemp(prefix="brivak-served-")
        self.addCleanup(shutil.rmtree, served, True)
        shutil.rmtree(served)
        shutil.copytree(self.deploy, served, copy_function=os.link)  # hard links: no second copy
        if change:
            change(served)
        # One daemon at a time on the test's port: the one of the previous case ends first.
        if getattr(self, "daemon", None) is not None:
            self.daemon.terminate()
            self.daemon.wait(timeout=10)
        self.daemon = self.rsync_daemon(secret=SECRET, path=served)
        return served

    def test_a_signed_folder_is_installed_and_any_change_to_it_installs_nothing(self):
        self.make_signed_deployment()

        def replace(folder, relative, data):
            path = os.path.join(folder, relative)
            if os.path.exists(path):
                os.unlink(path)  # a hard link to the master's file: replaced, not written through
            with open(path, "wb") as f:
                f.write(data)

        def other_manager(folder):
            other = tempfile.mkdtemp(prefix="brivak-other-")
            self.addCleanup(shutil.rmtree, other, True)
            for name in ("manifest.sha256", "manifest.sig"):
                os.unlink(os.path.join(folder, name))
            manager_command(other, "-signdeploy", folder)

        refused = [
            ("a changed program file", lambda d: replace(d, "readme.txt", b"release 2, changed\n"),
             "a file differs from the signed manifest or is missing"),
            ("a changed layout", lambda d: replace(d, os.path.join("layouts", "slf", "simple.ini"), b"[x]\n"),
             "a file differs from the signed manifest or is missing"),
            ("a file the manifest does not list", lambda d: replace(d, "extra.sh", b"#!/bin/sh\n"),
             "the deployment folder holds files the signed manifest does not list"),
            ("a listed file removed", lambda d: os.unlink(os.path.join(d, "update.sh")),
             "a file differs from the signed manifest or is missing"),
            ("a changed manifest", lambda d: replace(d, "manifest.sha256", b"0" * 64 + b"  readme.txt\n"),
             "the manifest is not signed by a manager key of this computer"),
            ("signed by another manager", other_manager,
             "the manifest is not signed by a manager key of this computer"),
            ("no manifest", lambda d: [os.unlink(os.path.join(d, n)) for n in ("manifest.sha256", "manifest.sig")],
             "the deployment folder has no signed manifest"),
        ]
        for what, change, why in refused:
            with self.subTest(what):
                self.serve(change)
                locker = self.new_locker()
                before = tree(locker["home"]), tree(locker["app"])
                out = self.run_update(locker)
                self.assertIn(f"Update refused: {why}. Nothing was installed.", out)
                after = tree(locker["home"], skip=(os.path.join(".local", "share", "Brivak 3.0", "Logs"),)), \
                    tree(locker["app"])
                self.assertEqual(after, before, "every file of the locker stays as it was")
                log = self.day_log(locker)
                self.assertRegex(log, r"\] Update refused: " + re.escape(why) + r"; nothing was installed\r\n")
                self.assertRegex(log, r"^-- Brivak3 log file -- created ")
                logs = os.path.join(locker["data"], "Logs")
                self.assertEqual(stat.S_IMODE(os.stat(logs).st_mode), 0o700)

        with self.subTest("the signed folder"):
            self.serve()
            locker = self.new_locker()
            out = self.run_update(locker)
            self.assertIn("The files are signed by a manager key of this computer.", out)
            with open(os.path.join(locker["app"], "readme.txt")) as f:
                self.assertEqual(f.read(), "release 2\n")
            self.assertTrue(os.path.exists(os.path.join(locker["data"], "layouts", "slf", "simple.ini")))
            kept = os.path.join(locker["data"], "managerkeys.pem")
            self.assertEqual(stat.S_IMODE(os.stat(kept).st_mode), 0o600)
            self.assertNotIn("Update refused", self.day_log(locker))

        with self.subTest("a locker without keys installs unchecked"):
            self.serve(lambda d: replace(d, "readme.txt", b"release 3\n"))
            locker = self.new_locker(with_keys=False)
            out = self.run_update(locker)
            self.assertIn("This computer holds no manager key: the files are installed unchecked.", out)
            with open(os.path.join(locker["app"], "readme.txt")) as f:
                self.assertEqual(f.read(), "release 3\n")
            # ... and the keys of that deployment count from now on.
            self.assertTrue(os.path.exists(os.path.join(locker["data"], "managerkeys.pem")))


if __name__ == "__main__":
    unittest.main()
