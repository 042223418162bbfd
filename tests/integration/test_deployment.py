"""The deployment folder and the update script with the real brivak3 on the private two-monitor Xvfb.
F3 on the lock asks for the administrator and writes the deployment folder (the DeployFolder
setting) while the live settings stay byte for byte as they were, in the registry form and in INI
mode. The folder is then published read-only by an rsync daemon on 127.0.0.1 (a port of the test's
own, given to the script by the DeployPort setting); "/runupdatescript" runs the generated
update.sh, which stops the locked brivak3 with "/r" (the watchdog keeps the screens covered),
copies the published folder into the program folder and starts brivak3 again, which locks again."""
import configparser
import os
import shutil
import signal
import socket
import subprocess
import unittest

from harness import http_get, query_text, wait_for
from locked_desktop import ALREADY_GRABBED, LockedDesktopTest, locker_settings

PASSWORD = "Deploy pass 5"


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def ini(path):
    parser = configparser.ConfigParser(interpolation=None, strict=False)
    parser.optionxform = str
    parser.read_string(read_bytes(path).decode("utf-8"))
    return parser


class DeploymentSteps:
    """The steps of a deployment on the locked desktop; mixed into LockedDesktopTest classes."""

    def setUp(self):
        super().setUp()
        self.deploy = os.path.join(self.box.home, "deploy-out")
        self.port = free_port()
        # Programs that run from replaced files are no longer found by their path: ended here.
        self.addCleanup(self.stop_replaced_programs)

    def settings(self, **more):
        return locker_settings(PASSWORD, General={"LayoutMode": "0", "DeployFolder": self.deploy,
                                                  "DeployPort": str(self.port)},
                               Security={"idleLock": "0"}, ScreenSavers={"loadSaverOnStartup": "0"}, **more)

    def stop_replaced_programs(self):
        for exe in (self.box.watchdog_exe, self.box.exe):
            for name in (exe, exe + " (deleted)"):
                for pid in self.box.programs(name):
                    try:
                        os.kill(pid, signal.SIGKILL)
                    except ProcessLookupError:
                        pass

    def visible(self, title):
        found = self.desktop.run("xdotool", "search", "--onlyvisible", "--name", "^" + title + "$", check=False)
        return [int(w) for w in found.stdout.split()] if found.returncode == 0 else []

    def start_locked(self):
        proc = self.box.start_locker()
        wait_for(lambda: self.desktop.covered(), 30, what="the lock")
        wait_for(lambda: self.desktop.keyboard_grab_status() == ALREADY_GRABBED, 10, what="the keyboard grab")
        wait_for(lambda: "Drawing the screen..." in self.box.output(proc), 20, what="the lock's start")
        return proc

    def deploy_with_f3(self):
        self.desktop.key("F3")
        wait_for(lambda: self.visible("Unlock Brivak"), 15, what="the password prompt")
        self.desktop.type_text(PASSWORD)
        self.desktop.key("Return")
        # The program files are copied too (the debug build's brivak3 is large), on a shared machine.
        wait_for(lambda: self.visible("Pre-Deployment"), 120, what="the final message")
        self.assertTrue(self.desktop.covered(), "the message sits on the lock")
        self.desktop.key("Return")
        wait_for(lambda: not self.visible("Pre-Deployment"), 10, what="the message to close")

    def assert_deployed(self):
        for name in ("brivak3", "brivak3-watchdog", "update.sh", "settings.ini", "layouts/slf", "layouts/html",
                     "Plugins"):
            self.assertTrue(os.path.exists(os.path.join(self.deploy, name)), name)
        self.assertTrue(os.access(os.path.join(self.deploy, "update.sh"), os.X_OK))
        prepared = ini(os.path.join(self.deploy, "settings.ini"))
        self.assertEqual(prepared["Deployment"]["importINI"], "1")
        for private in ("settings.ini", "userlist.dat"):
            if os.path.exists(os.path.join(self.deploy, private)):
                self.assertEqual(os.stat(os.path.join(self.deploy, private)).st_mode & 0o777, 0o640, private)
        script = read_bytes(os.path.join(self.deploy, "update.sh")).decode()
        self.assertIn("MASTER='127.0.0.1'", script)
        self.assertIn(f'SOURCE="rsync://brivak@$MASTER:{self.port}/BrivakDeploy/"', script)

    def rsync_daemon(self, secret="deploy secret 7", path=None):
        """Publishes the deployment folder (or `path`) read-only as the module BrivakDeploy on 127.0.0.1 only, to
        the rsync user "brivak" with `secret` (as the README sets it up)."""
        conf = os.path.join(self.box.root, "rsyncd.conf")
        secrets = os.path.join(self.box.root, "rsyncd.secrets")
        fd = os.open(secrets, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        with os.fdopen(fd, "w") as f:
            f.write(f"brivak:{secret}\n")
        with open(conf, "w") as f:
            f.write(f"use chroot = no\nuid = {os.getuid()}\ngid = {os.getgid()}\n"
                    f"pid file = {self.box.root}/rsyncd.pid\n"
                    f"[BrivakDeploy]\n  path = {path or self.deploy}\n  read only = yes\n"
                    f"  auth users = brivak\n  secrets file = {secrets}\n  strict modes = yes\n")
        daemon = subprocess.Popen(["rsync", "--daemon", "--no-detach", "--address=127.0.0.1",
                                   f"--port={self.port}", f"--config={conf}"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: daemon.poll() is None and (daemon.terminate(), daemon.wait(timeout=10)))

        def listening():
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return True
            except OSError:
                return False
        wait_for(listening, 10, what="the rsync daemon")
        return daemon


class DeploymentTest(DeploymentSteps, LockedDesktopTest):
    def test_f3_deploys_and_leaves_the_registry_byte_for_byte(self):
        self.box.write_registry(self.settings())
        self.start_locked()
        before = read_bytes(self.box.registry)
        self.deploy_with_f3()
        self.assert_deployed()
        self.assertEqual(read_bytes(self.box.registry), before, "the live settings are not written")
        self.assertFalse(os.path.exists(os.path.join(self.box.bin_dir, "settings.ini")))
        self.desktop.type_text(PASSWORD)
        self.desktop.key("Return")
        wait_for(lambda: self.desktop.uncovered(), 20, what="the unlock")

    def test_f3_in_ini_mode_leaves_the_live_settings_file_byte_for_byte(self):
        live = os.path.join(self.box.bin_dir, "settings.ini")
        lines = []
        for section, keys in self.settings().items():
            lines.append(f"[{section}]")
            lines += [f"{key}={value}" for key, value in keys.items()]
        with open(live, "w", newline="\r\n") as f:
            f.write("\n".join(lines) + "\n")
        self.start_locked()
        before = read_bytes(live)
        self.deploy_with_f3()
        self.assert_deployed()
        self.assertEqual(read_bytes(live), before, "the live settings file is neither used nor removed")
        self.desktop.type_text(PASSWORD)
        self.desktop.key("Return")
        wait_for(lambda: self.desktop.uncovered(), 20, what="the unlock")

    def test_the_update_script_refreshes_the_program_folder_and_the_lock_comes_back(self):
        self.box.write_registry(self.settings())
        first = self.start_locked()
        self.deploy_with_f3()
        self.assert_deployed()
        # A new release on the master, and this locker's copy of its script.
        with open(os.path.join(self.deploy, "readme.txt"), "w") as f:
            f.write("release 2\n")
        shutil.copy2(os.path.join(self.deploy, "update.sh"), os.path.join(self.box.bin_dir, "update.sh"))
        self.rsync_daemon(secret="deploy secret 7")
        # The module is private: asked without the secret it hands out nothing.
        env = {k: v for k, v in os.environ.items() if k != "RSYNC_PASSWORD"}
        refused = subprocess.run(["rsync", "--contimeout=10", f"rsync://brivak@127.0.0.1:{self.port}/BrivakDeploy/"],
                                 env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
        self.assertNotEqual(refused.returncode, 0, refused.stdout)
        self.assertNotIn(b"userlist.dat", refused.stdout)
        # The locker keeps the secret in a file of its user's own.
        config = os.path.join(self.box.home, ".config", "brivak")
        os.makedirs(config, mode=0o700, exist_ok=True)
        fd = os.open(os.path.join(config, "deploy.secret"), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        with os.fdopen(fd, "w") as f:
            f.write("deploy secret 7\n")

        reply = http_get("/runupdatescript?" + query_text(s_username="", s_password=PASSWORD, params="flags=hidden"))
        self.assertIn("Script was run.", reply.status_line + reply.body)
        first.wait(timeout=30)
        self.assertIn("brivak3-watchdog: hand-over while locked", self.box.output(first))
        self.assertTrue(self.desktop.covered(), "the screens stay covered during the update")
        wait_for(lambda: os.path.exists(os.path.join(self.box.bin_dir, "readme.txt")), 60,
                 what="the copy from the master")
        self.assertEqual(read_bytes(os.path.join(self.box.bin_dir, "readme.txt")), b"release 2\n")
        wait_for(lambda: [p for p in self.box.programs(self.box.exe) if p != first.pid], 60,
                 what="brivak3 started again by the script")
        # The watchdog hands the screens and the input to the new lock screen.
        wait_for(lambda: "the new lock screen covers the screens; input handed over" in self.box.output(first), 60,
                 what="the new lock taking over from the watchdog")
        wait_for(lambda: self.desktop.keyboard_grab_status() == ALREADY_GRABBED, 10, what="the new lock's grab")
        self.assertTrue(self.desktop.covered())
        self.desktop.type_text(PASSWORD)
        self.desktop.key("Return")
        wait_for(lambda: self.desktop.uncovered(), 30, what="the unlock by the new brivak3")


if __name__ == "__main__":
    unittest.main()
