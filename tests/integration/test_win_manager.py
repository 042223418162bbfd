"""brivakmanager.exe under Wine, started without -headless: it runs the manager with its web server,
shows its notification-area icon and opens the console with a one-time sign-in link to 127.0.0.1
through the browser command of its settings (here a stand-in that records the address). The link
signs in once; without a user list it opens the first-start page, which writes the list. Run by
scripts/test-win64.sh in a network namespace of its own; BRIVAKMANAGER_EXE names the program,
RECORDARGS_EXE the stand-in browser, TRAYCLICK_EXE the stand-in for the shell's clicks on the icon."""
import glob
import http.client
import http.server
import json
import os
import shutil
import subprocess
import threading
import unittest
import urllib.parse

from desktop import Desktop
from harness import sha1_hex, stop_process, wait_for
from locker_sim import status_record
from wine_desktop import WinePrefix, private_loopback

PORT = 8888
PASSWORD = "open sesame"


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def request(method, target, headers=None, body=None):
    """One request to the manager's web server; returns (status, headers by lower-case name, body)."""
    connection = http.client.HTTPConnection("127.0.0.1", PORT, timeout=10)
    try:
        connection.request(method, target, body=body, headers={"Host": f"127.0.0.1:{PORT}", **(headers or {})})
        reply = connection.getresponse()
        return reply.status, {k.lower(): v for k, v in reply.getheaders()}, reply.read().decode("utf-8", "replace")
    finally:
        connection.close()


def cookie_of(headers):
    return headers.get("set-cookie", "").split(";", 1)[0]


class WinManagerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        private_loopback()
        cls.desktop = Desktop().start()
        cls.prefix = WinePrefix(cls.desktop.display)

    @classmethod
    def tearDownClass(cls):
        cls.prefix.close()
        cls.desktop.stop()

    def setUp(self):
        self.bin_dir = os.path.join(self.prefix.path, "drive_c", "brivakmanager")
        shutil.rmtree(self.bin_dir, ignore_errors=True)
        os.makedirs(self.bin_dir)
        built = os.environ["BRIVAKMANAGER_EXE"]
        shutil.copy2(built, self.bin_dir)
        shutil.copytree(os.path.join(os.path.dirname(built), "console"), os.path.join(self.bin_dir, "console"))
        self.recorded = os.path.join(self.bin_dir, "browser.txt")
        # A first start writes its list in the user's data folder: none from an earlier test.
        for path in glob.glob(os.path.join(self.prefix.user_folder(), "**", "userlist.dat"), recursive=True):
            os.remove(path)

    def start_manager(self, *args):
        browser = f'"{windows_path(os.environ["RECORDARGS_EXE"])}" "{windows_path(self.recorded)}" %1'
        out = open(os.path.join(self.bin_dir, "out.txt"), "wb")
        self.addCleanup(out.close)
        # No discovery and no refresh: the namespace has nothing to find, and nothing is broadcast.
        proc = subprocess.Popen(
            ["wine", os.path.join(self.bin_dir, "brivakmanager.exe"), "-nodiscover", "-localip", "127.0.0.1",
             "-set", f"webserverport={PORT}", "-set", "autorefresh=0", "-set", "broadcastip=127.255.255.255",
             "-set", f"browsercommand={browser}", *args],
            env=self.prefix.env(), stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        self.addCleanup(stop_process, proc)
        self.proc = proc
        return proc

    def output(self):
        with open(os.path.join(self.bin_dir, "out.txt"), "rb") as f:
            return f.read().decode("utf-8", "replace")

    def links(self, count=1):
        """The addresses the browser was started with, once there are `count`."""
        def read():
            if self.proc.poll() is not None:
                raise AssertionError("brivakmanager.exe ended:\n" + self.output())
            try:
                with open(self.recorded, encoding="utf-8") as f:
                    lines = [line for line in f.read().splitlines() if line]
            except FileNotFoundError:
                return None
            return lines if len(lines) >= count else None
        return wait_for(read, 60, interval=0.1, what="the browser command started with the console's link")

    def session(self, cookie):
        status, _, body = request("GET", "/console/api/session", {"Cookie": cookie})
        self.assertEqual(status, 200, body)
        return json.loads(body)

    def test_the_link_of_the_start_signs_in_once(self):
        self.write_admin_login()
        [link] = self.links()
        self.assertRegex(link, rf"^http://127\.0\.0\.1:{PORT}/console/link\?key=[0-9a-f]{{64}}$")
        target = link[len(f"http://127.0.0.1:{PORT}"):]
        status, headers, _ = request("GET", target)
        self.assertEqual(status, 303)
        self.assertEqual(headers.get("location"), "/console/")
        self.assertIn("HttpOnly; SameSite=Strict", headers.get("set-cookie", ""))
        cookie = cookie_of(headers)

        # A normal session: the console's data and a state-changing request with its token.
        session = self.session(cookie)
        self.assertEqual(session["user"], "admin")
        status, _, body = request("GET", "/console/api/computers", {"Cookie": cookie})
        self.assertEqual(status, 200, body)
        self.assertIn("computers", json.loads(body))
        status, _, body = request("POST", "/console/api/discover",
                                  {"Cookie": cookie, "X-Console-Token": session["token"],
                                   "Content-Type": "application/x-www-form-urlencoded"}, "")
        self.assertEqual(status, 200, body)

        # Once only, and no session without it.
        status, headers, _ = request("GET", target)
        self.assertEqual(status, 403)
        self.assertNotIn("set-cookie", headers)
        self.assertEqual(request("GET", "/console/api/session")[0], 401)
        output = self.output()
        self.assertNotIn(link.rsplit("=", 1)[1], output, "the link's key is never logged")
        self.assertIn("Console opened in the browser.", output)
        self.assertNotIn("No notification area", output, "the icon is shown")

    def test_the_icon_opens_the_console_again_and_its_menu_quits(self):
        self.write_admin_login()
        [first] = self.links()
        self.tray("open")  # a double-click on the icon
        first_again, second = self.links(2)
        self.assertEqual(first_again, first)
        self.assertNotEqual(second, first, "every link has a key of its own")
        status, headers, _ = request("GET", second[len(f"http://127.0.0.1:{PORT}"):])
        self.assertEqual(status, 303)
        self.assertEqual(self.session(cookie_of(headers))["user"], "admin")

        # The menu at the pointer; "q" chooses "&Quit".
        self.desktop.run("xdotool", "mousemove", "200", "200")
        self.tray("menu")
        wait_for(lambda: self.key_until_ended("q"), 30, interval=0.5, what="Quit from the icon's menu")
        self.assertEqual(self.proc.returncode, 0, self.output())
        self.assertIn("Brivak Manager stopped.", self.output())

    def tray(self, action):
        subprocess.run(["wine", os.environ["TRAYCLICK_EXE"], action], env=self.prefix.env(), check=True, timeout=60,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def key_until_ended(self, key):
        """Presses `key` (the menu may not be up yet) and tells whether the program has ended."""
        if self.proc.poll() is None:
            self.desktop.key(key)
        try:
            self.proc.wait(timeout=0.5)
        except subprocess.TimeoutExpired:
            return False
        return True

    def write_admin_login(self):
        """A list with the administrator "admin", and the program started with its login file."""
        with open(os.path.join(self.bin_dir, "userlist.dat"), "w", encoding="ascii") as f:
            f.write(f"[admin]\r\nPassword={sha1_hex(PASSWORD)}\r\nPermissions=2\r\n")
        login = os.path.join(self.bin_dir, "login.txt")
        with open(login, "w", encoding="utf-8") as f:
            f.write(f"admin\n{PASSWORD}\n")
        os.chmod(login, 0o600)
        self.start_manager("-login", windows_path(login))

    def test_without_a_login_the_first_administrator_signing_in_here_becomes_the_login(self):
        with open(os.path.join(self.bin_dir, "userlist.dat"), "w", encoding="ascii") as f:
            f.write(f"[admin]\r\nPassword={sha1_hex(PASSWORD)}\r\nPermissions=2\r\n")
        self.start_manager()
        [link] = self.links()
        # No login yet: the link leads to the sign-in page.
        status, headers, _ = request("GET", link[len(f"http://127.0.0.1:{PORT}"):])
        self.assertEqual(status, 303)
        self.assertNotIn("set-cookie", headers)
        status, _, page = request("GET", "/console/")
        self.assertEqual(status, 200)
        self.assertIn('action="/console/signin"', page)

        form = urllib.parse.urlencode({"user": "admin", "password": PASSWORD})
        status, headers, _ = request("POST", "/console/signin",
                                     {"Content-Type": "application/x-www-form-urlencoded"}, form)
        self.assertEqual(status, 303)
        self.assertEqual(self.session(cookie_of(headers))["user"], "admin")
        wait_for(lambda: "Signed in as admin" in self.output(), 15, what="the program taking the login")

        # The manager's own status queries carry it now: a range walk over a recording locker.
        asked = []

        class Locker(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                asked.append(urllib.parse.urlsplit(self.path))
                body = status_record(0).encode()
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        server = http.server.ThreadingHTTPServer(("127.0.0.2", 8777), Locker)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)
        cookie = cookie_of(headers)
        token = self.session(cookie)["token"]
        status, _, body = request("POST", "/console/api/walk",
                                  {"Cookie": cookie, "X-Console-Token": token,
                                   "Content-Type": "application/x-www-form-urlencoded"},
                                  "start=127.0.0.2&end=127.0.0.2")
        self.assertEqual(status, 200, body)
        query = wait_for(lambda: [a for a in asked if a.path == "/query"], 30, what="the status query")[0]
        fields = urllib.parse.parse_qs(query.query)
        self.assertEqual(fields.get("s_username"), ["admin"])
        self.assertEqual(fields.get("s_password"), [PASSWORD])

    def test_the_first_start_asks_for_the_administrators_password_on_the_links_page(self):
        self.start_manager()
        [link] = self.links()
        status, _, page = request("GET", link[len(f"http://127.0.0.1:{PORT}"):])
        self.assertEqual(status, 200, page)
        self.assertIn('action="/console/firststart"', page)
        key = page.split('name="key" value="', 1)[1][:64]

        form = urllib.parse.urlencode({"key": key, "password": PASSWORD, "confirm": PASSWORD})
        status, headers, body = request("POST", "/console/firststart",
                                        {"Content-Type": "application/x-www-form-urlencoded",
                                         "Origin": f"http://127.0.0.1:{PORT}"}, form)
        self.assertEqual(status, 303, body)
        self.assertEqual(self.session(cookie_of(headers))["user"], "administrator")

        # The list is written in the user's data folder, and its administrator signs in.
        lists = glob.glob(os.path.join(self.prefix.user_folder(), "**", "userlist.dat"), recursive=True)
        self.assertEqual(len(lists), 1, lists)
        with open(lists[0], encoding="ascii") as f:
            text = f.read()
        self.assertIn("[administrator]", text)
        self.assertIn(f"Password={sha1_hex(PASSWORD)}", text)
        form = urllib.parse.urlencode({"user": "administrator", "password": PASSWORD})
        status, headers, _ = request("POST", "/console/signin",
                                     {"Content-Type": "application/x-www-form-urlencoded"}, form)
        self.assertEqual(status, 303)
        self.assertTrue(cookie_of(headers).startswith("brivak_console="))
        # The same page cannot be used to set it again.
        status, _, _ = request("POST", "/console/firststart",
                               {"Content-Type": "application/x-www-form-urlencoded"}, form.replace("user", "key"))
        self.assertEqual(status, 403)


if __name__ == "__main__":
    unittest.main()
