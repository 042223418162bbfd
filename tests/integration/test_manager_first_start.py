"""The manager's first start where it is installed as the package installs it: the program in a
folder its user cannot write (a copy in <root>/usr/lib/brivak/, as the unpacked package has it) and
a fresh HOME. The manager keeps its user list in ~/.config/brivak/userlist.dat, asks for the
administrator at the first start (headless: on its input; the window: in a dialog on a private
Xvfb), and then signs in with that pair (the console's sign-in, a later start with a login file).
A list an older version kept beside the program is copied once. Loopback only; every wait has a
deadline."""
import http.client
import os
import shutil
import stat
import subprocess
import tempfile
import unittest
import urllib.parse

from desktop import Xvfb
from harness import sha1_hex, stop_process, wait_for, wait_ports_free
from manager_harness import write_owner_only

PASSWORD = "Fir5t-start"
SETTINGS = {"enablewebserver": "1", "webserverport": "0", "broadcastip": "127.255.255.255",
            "startip": "127.0.0.1", "endip": "127.0.0.1", "wolip": "127.0.0.1", "autorefresh": "0"}


class FirstStartTest(unittest.TestCase):
    def setUp(self):
        wait_ports_free()
        self.root = tempfile.mkdtemp(prefix="brivak-first-")
        self.addCleanup(shutil.rmtree, self.root, True)
        self.program_dir = os.path.join(self.root, "usr", "lib", "brivak")
        os.makedirs(self.program_dir)
        self.program = os.path.join(self.program_dir, "brivakmanager")
        shutil.copy2(os.environ["BRIVAKMANAGER"], self.program)
        # The console's files, installed beside the program as the package has them.
        shutil.copytree(os.path.join(os.path.dirname(os.environ["BRIVAKMANAGER"]), "console"),
                        os.path.join(self.program_dir, "console"))
        self.home = os.path.join(self.root, "home")
        os.makedirs(self.home)
        self.userlist = os.path.join(self.home, ".config", "brivak", "userlist.dat")
        self.runs = 0

    def env(self, extra=None):
        env = {k: v for k, v in os.environ.items()
               if not k.startswith("XDG_") and k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env["HOME"] = self.home
        supp = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support", "lsan.supp")
        env.setdefault("LSAN_OPTIONS", f"suppressions={os.path.normpath(supp)}")
        env.update(extra or {})
        return env

    def start(self, args, stdin_text=None, env=None):
        """Starts the copied program; returns (process, output file)."""
        self.runs += 1
        out_path = os.path.join(self.root, f"out{self.runs}.txt")
        argv = [self.program, *args, "-statusfile", os.path.join(self.root, "computers.txt"),
                "-localip", "127.0.0.1", "-eventport", "0"]
        for key, value in SETTINGS.items():
            argv += ["-set", f"{key}={value}"]
        with open(out_path, "wb") as out:
            proc = subprocess.Popen(argv, env=env or self.env(), stdout=out, stderr=subprocess.STDOUT,
                                    stdin=subprocess.PIPE)
        self.addCleanup(self.stop, proc)
        if stdin_text is not None:
            proc.stdin.write(stdin_text.encode())
            proc.stdin.flush()
        return proc, out_path

    @staticmethod
    def stop(proc):
        if proc.poll() is None:
            try:
                proc.stdin.write(b"quit\n")
                proc.stdin.flush()
                proc.wait(timeout=15)
            except (OSError, subprocess.TimeoutExpired):
                stop_process(proc)
        if proc.stdin:
            proc.stdin.close()

    @staticmethod
    def output(out_path):
        with open(out_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def web_port(self, proc, out_path):
        def port():
            text = self.output(out_path) if os.path.exists(out_path) else ""
            for line in text.splitlines():
                if line.startswith("Web server listening on port "):
                    return int(line[len("Web server listening on port "):].rstrip("."))
            if proc.poll() is not None:
                raise AssertionError("the manager ended:\n" + text)
            return None
        return wait_for(port, 60, what="the web server")

    @staticmethod
    def console_sign_in(port, user, password):
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
        conn.request("POST", "/console/signin", urllib.parse.urlencode({"user": user, "password": password}),
                     {"Content-Type": "application/x-www-form-urlencoded"})
        response = conn.getresponse()
        result = (response.status, response.getheader("Set-Cookie") or "")
        conn.close()
        return result

    def login_file(self, user, password):
        path = os.path.join(self.root, f"login-{user}")
        write_owner_only(path, f"{user}\n{password}\n")
        return path

    def check_list(self, user):
        self.assertTrue(os.path.isfile(self.userlist))
        self.assertEqual(stat.S_IMODE(os.stat(self.userlist).st_mode), 0o600)
        self.assertEqual(stat.S_IMODE(os.stat(os.path.dirname(self.userlist)).st_mode), 0o700)
        with open(self.userlist, encoding="latin-1") as f:
            text = f.read()
        self.assertIn(f"[{user}]", text)
        self.assertIn("Permissions=2", text)
        self.assertNotIn(PASSWORD, text)
        self.assertFalse(os.path.exists(os.path.join(self.program_dir, "userlist.dat")))

    def test_headless_asks_on_its_input_then_signs_in_with_that_pair(self):
        # Without any input there is nothing to ask with: a clear error naming the way out.
        proc, out = self.start(["-headless"])
        proc.stdin.close()
        self.assertEqual(proc.wait(timeout=60), 1)
        self.assertIn("-login FILE", self.output(out))
        self.assertFalse(os.path.exists(self.userlist))

        # The passwords differ once, then the default name with the same password twice.
        proc, out = self.start(["-headless"], f"\n{PASSWORD}\nother\n\n{PASSWORD}\n{PASSWORD}\n")
        port = self.web_port(proc, out)
        text = self.output(out)
        self.assertIn("The passwords do not match.", text)
        self.assertIn("The user list is written: " + self.userlist, text)
        self.check_list("administrator")
        status, cookie = self.console_sign_in(port, "administrator", PASSWORD)
        self.assertEqual(status, 303)
        self.assertIn("brivak_console=", cookie)
        self.assertEqual(self.console_sign_in(port, "administrator", "wrong")[0], 401)
        self.stop(proc)

        # A later start signs in with that pair; a wrong one is refused.
        proc, out = self.start(["-headless", "-login", self.login_file("administrator", PASSWORD)])
        self.web_port(proc, out)
        self.stop(proc)
        proc, out = self.start(["-headless", "-login", self.login_file("administrator", "wrong")])
        self.assertEqual(proc.wait(timeout=60), 1)

    def test_an_unattended_first_start_takes_the_login_files_pair(self):
        proc, out = self.start(["-headless", "-login", self.login_file("boss", PASSWORD)])
        port = self.web_port(proc, out)
        self.check_list("boss")
        self.assertEqual(self.console_sign_in(port, "boss", PASSWORD)[0], 303)

    def test_a_list_beside_the_program_is_copied_once(self):
        old = os.path.join(self.program_dir, "userlist.dat")
        write_owner_only(old, f"[keeper]\nPassword={sha1_hex(PASSWORD)}\nPermissions=2\n")
        proc, out = self.start(["-headless", "-login", self.login_file("keeper", PASSWORD)])
        self.web_port(proc, out)
        self.assertIn(f"Copied the user list from {old} to {self.userlist}.", self.output(out))
        self.assertEqual(stat.S_IMODE(os.stat(self.userlist).st_mode), 0o600)
        self.assertTrue(os.path.exists(old))

    @unittest.skipUnless(shutil.which("Xvfb") and shutil.which("xdotool"), "needs Xvfb and xdotool")
    def test_the_window_asks_in_a_dialog_then_signs_in_with_that_pair(self):
        x = Xvfb(1024, 768).start()
        self.addCleanup(x.stop)
        env = self.env({"DISPLAY": x.display, "QT_QPA_PLATFORM": "xcb"})
        log = os.path.join(self.root, "window-log.txt")  # the window's log panel, line by line
        proc, out = self.start(["-logfile", log], env=env)
        title = "Brivak Manager: first start"
        dialog = wait_for(lambda: x.visible(title) or (None if proc.poll() is None else
                                                        self.fail("ended:\n" + self.output(out))),
                          60, what="the first-start dialog")[0]
        x.run("xdotool", "windowfocus", "--sync", str(dialog))
        # The focus starts in the password box (the name is "administrator").
        x.run("xdotool", "type", "--delay", "20", PASSWORD)
        x.run("xdotool", "key", "Tab")
        x.run("xdotool", "type", "--delay", "20", PASSWORD)
        x.run("xdotool", "key", "Return")
        self.web_port(proc, log)  # the manager runs: the login was accepted
        self.check_list("administrator")
        self.stop(proc)
        stop_process(proc)

        # The next start of the window signs in with that pair.
        log = os.path.join(self.root, "window-log2.txt")
        proc, out = self.start(["-login", self.login_file("administrator", PASSWORD), "-logfile", log], env=env)
        self.web_port(proc, log)
        stop_process(proc)


if __name__ == "__main__":
    unittest.main()
