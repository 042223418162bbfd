"""The manager's console in a real browser: the headless brivakmanager with simulated lockers on
127.0.0.2-5, headless Chromium (console_driver.js through playwright-core) signs in, sees the list,
locks two selected lockers (two done), a refusing one (refused), reads a day log for a date
chosen on the calendar, adds a user to the master list and to a locker's copy, sees a locker's report arrive
live, is refused without the token and under a foreign Host, and signs out; at 1280 px and at
360 px. Screenshots go to $BRIVAK_BUILD_DIR/screenshots/console-*.png. Loopback only; every wait
has a deadline."""
import http.client
import json
import os
import socket
import ssl
import subprocess
import sys
import unittest
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "integration"))

from harness import wait_ports_free  # noqa: E402
from test_web import PASSWORD, USER, Manager, SimulatedLocker, screenshot_path  # noqa: E402

DRIVER_LIMIT = 150  # seconds for one browser run (the driver cuts itself off sooner)
LOCKERS = [("127.0.0.2", "DESK-A", "locked"), ("127.0.0.3", "DESK-B", "locked"),
           ("127.0.0.4", "DESK-REFUSES", "cant lock, not authenticated"), ("127.0.0.5", "DESK-LIVE", "locked")]


def drive_console(base, width, height, prefix):
    config = {"base": base, "user": USER, "password": PASSWORD, "width": width, "height": height,
              "lockNames": ["DESK-A", "DESK-B"], "refusedName": "DESK-REFUSES", "liveName": "DESK-LIVE",
              "liveAddress": "127.0.0.5", "logName": "DESK-A", "logMonth": "2026-03", "logDay": 9, "screenshots": os.path.dirname(screenshot_path("x")),
              "prefix": f"console-{prefix}-"}
    return run_driver("console_driver.js", config)


def run_driver(driver, config):
    proc = subprocess.run(["node", os.path.join(HERE, driver), json.dumps(config)],
                          cwd=HERE, capture_output=True, timeout=DRIVER_LIMIT, stdin=subprocess.DEVNULL)
    lines = proc.stdout.decode("utf-8", "replace").strip().splitlines()
    if not lines:
        raise AssertionError(f"console driver gave nothing ({proc.returncode}): {proc.stderr.decode()[-2000:]}")
    result = json.loads(lines[-1])
    if "error" in result:
        raise AssertionError(f"console driver failed: {result['error']}")
    return result


def announce(base, address):
    """A locker's report to the manager ("/queryresponse" from `address`): the manager queries it."""
    url = urllib.parse.urlparse(base)
    if url.scheme == "https":
        # The manager's certificate is its own, self-signed: this report does not check it.
        conn = http.client.HTTPSConnection(url.hostname, url.port, timeout=10, source_address=(address, 0),
                                           context=ssl._create_unverified_context())
    else:
        conn = http.client.HTTPConnection(url.hostname, url.port, timeout=10, source_address=(address, 0))
    token = __import__("base64").b64encode(f"{USER}:{PASSWORD}".encode()).decode()
    conn.request("GET", "/queryresponse", headers={"Authorization": "Basic " + token})
    status = conn.getresponse().status
    conn.close()
    return status


class ConsoleTest(unittest.TestCase):
    # Plain HTTP, with the reports of the other loopback addresses allowed in plain HTTP too.
    SCHEME = "http"
    SETTINGS = [("webserverplain", "1")]

    def setUp(self):
        wait_ports_free()
        self.lockers = []
        for address, name, lock_page in LOCKERS:
            locker = SimulatedLocker(address, name, lock_page=lock_page)
            self.addCleanup(locker.close)
            self.lockers.append(locker)
        self.manager = Manager(broadcast=LOCKERS[0][0], settings=self.SETTINGS)
        self.addCleanup(self.manager.close)
        self.base = self.manager.web_base(self.SCHEME)
        for address, _, _ in LOCKERS:
            if address != LOCKERS[0][0]:
                self.assertEqual(announce(self.base, address), 200)
            self.manager.wait_listed(address)
        # The live locker locks meanwhile: the manager learns it only from the report the browser
        # run sends.
        self.lockers[3].status = "Locked"

    def check_run(self, run):
        self.assertEqual(run["signinStatus"], 200, run)
        self.assertEqual(run["signinChallenge"], "", run)
        self.assertEqual(run["signinForm"], 1, run)
        self.assertIn("Wrong user name or password", run["wrongPassword"])
        self.assertEqual(run["names"], sorted(name for _, name, _ in LOCKERS))
        self.assertEqual(run["user"], USER)
        cookie = next(c for c in run["cookies"] if c["name"] == "brivak_console")
        self.assertEqual((cookie["httpOnly"], cookie["sameSite"], cookie["secure"], cookie["path"]),
                         (True, "Strict", self.SCHEME == "https", "/console"))

        self.assertEqual(run["selectionText"], "2 selected")
        self.assertTrue(run["lock"]["counts"].endswith("2 done, 0 refused, 0 failed"), run["lock"])
        self.assertEqual(sorted(i["outcome"] for i in run["lock"]["items"]), ["done", "done"])
        self.assertTrue(run["refused"]["counts"].endswith("0 done, 1 refused, 0 failed"), run["refused"])
        self.assertEqual([i["outcome"] for i in run["refused"]["items"]], ["refused"])
        self.assertIn("DESK-REFUSES", run["refused"]["items"][0]["text"])

        self.assertEqual(run["logDays"], [3, 9, 31])
        self.assertIn("Log of DESK-A for 3/9/2026", run["logText"])
        self.assertIn("Locked by remote address 127.0.0.1", run["logText"])
        self.assertTrue(run["logInfo"].startswith("3/9/2026: "), run["logInfo"])

        self.assertEqual(run["masterBefore"], [USER])
        self.assertEqual(run["masterAfter"], [USER, "helper"])
        self.assertEqual(run["copyTitle"], "Copy of the list of 127.0.0.2")
        self.assertEqual((run["copyBefore"], run["copyAfter"]), (["deskuser"], ["deskuser", "visitor"]))
        with open(os.path.join(self.manager.root, "userlist.dat"), encoding="utf-8") as f:
            saved = f.read()
        self.assertIn("[helper]", saved)
        self.assertNotIn("[visitor]", saved)

        self.assertRegex(run["walkRunning"], r"^Scanned [1-9][0-9]* of 65534 addresses")
        self.assertFalse(run["walkAfterStop"]["running"], run["walkAfterStop"])
        self.assertLess(run["walkAfterStop"]["handled"], 65534)

        self.assertEqual(run["settingsInfo"], "Settings saved.")
        self.assertEqual(run["settingsAfter"]["refreshtime"], 45000)
        self.assertEqual(run["rdpName"], "DESK-A.rdp")
        self.assertIn("full address:s:127.0.0.2:3389", run["rdp"])

        self.assertEqual(run["reportStatus"], 200)
        self.assertEqual((run["liveBefore"], run["liveAfter"]), ("Unlocked", "Locked"))
        self.assertIn("state-locked", run["liveRowClass"])
        self.assertTrue(any("Report from 127.0.0.5" in line for line in run["events"]), run["events"])
        self.assertEqual(run["sortedStatuses"], ["Locked", "Unlocked", "Unlocked", "Unlocked"])
        self.assertEqual(run["filtered"], ["DESK-REFUSES"])

        self.assertEqual(run["noToken"], 403)
        self.assertEqual(run["foreignHost"], 421)
        self.assertEqual(run["cookieWorks"], 200)
        self.assertEqual(run["afterSignout"], 1)
        self.assertEqual(run["oldCookie"], 401)

    def check_lockers(self):
        # The commands went to the selected lockers only, each with the password typed at sign-in.
        for locker in self.lockers[:3]:
            locks = [t for t in locker.targets if t.startswith("/lock?")]
            self.assertEqual(len(locks), 1, (locker.name, locker.targets))
            query = urllib.parse.parse_qs(locks[0].split("?", 1)[1])
            self.assertEqual((query["s_username"], query["s_password"]), ([USER], [PASSWORD]))
        self.assertFalse([t for t in self.lockers[3].targets if t.startswith("/lock")])

    def test_console_at_desk_width(self):
        run = drive_console(self.base, 1280, 800, "desk")
        self.check_run(run)
        self.check_lockers()

    def test_console_at_phone_width(self):
        run = drive_console(self.base, 360, 740, "phone")
        self.check_run(run)
        self.check_lockers()
        self.assertLessEqual(run["scrollWidth"], 360, run)


class ConsoleCommandsTest(unittest.TestCase):
    """Stand-by, hibernate, the update script, a note and the two layout commands, each to three
    selected lockers (one of which refuses this manager), with the outcome per locker."""

    def setUp(self):
        wait_ports_free()
        self.lockers = []
        for address, name, lock_page in LOCKERS[:3]:
            locker = SimulatedLocker(address, name, lock_page=lock_page)
            self.addCleanup(locker.close)
            self.lockers.append(locker)
        # DESK-A also has an HTML layout; DESK-B has none.
        self.lockers[0].layouts.append("/home/desk-a/.local/share/brivak/layouts/html/blue.html")
        # The simulated lockers report from 127.0.0.2-4 in plain HTTP, as older lockers do.
        self.manager = Manager(broadcast=LOCKERS[0][0], settings=[("webserverplain", "1")])
        self.addCleanup(self.manager.close)
        self.base = self.manager.web_base()
        for address, _, _ in LOCKERS[:3]:
            if address != LOCKERS[0][0]:
                self.assertEqual(announce(self.base, address), 200)
            self.manager.wait_listed(address)

    def sent(self, locker, word):
        """The query fields of every request `word` the locker got."""
        return [urllib.parse.parse_qs(t.split("?", 1)[1], keep_blank_values=True)
                for t in locker.targets if t.startswith("/" + word + "?")]

    def check(self, width, height, prefix):
        names = [name for _, name, _ in LOCKERS[:3]]
        run = run_driver("console_commands_driver.js", {
            "base": self.base, "user": USER, "password": PASSWORD, "width": width, "height": height,
            "names": names, "screenshots": os.path.dirname(screenshot_path("x")),
            "prefix": f"console-commands-{prefix}-"})
        self.assertEqual(run["selectionText"], "3 selected")

        def per_locker(result):
            return {name: next(i["outcome"] for i in result["items"] if i["text"].startswith(name + " "))
                    for name in names}

        for command in ("standby", "hibernate", "runupdatescript"):
            self.assertTrue(run[command]["counts"].endswith("2 done, 1 refused, 0 failed"), run[command])
            self.assertEqual(per_locker(run[command]),
                             {"DESK-A": "done", "DESK-B": "done", "DESK-REFUSES": "refused"}, command)
        for locker in self.lockers:
            for command in ("standby", "hibernate"):
                self.assertEqual(len(self.sent(locker, command)), 1, (locker.name, command))
            # The update script goes as the window sends it: hidden, as `hideupdate` (on by default) says.
            self.assertEqual([q["params"] for q in self.sent(locker, "runupdatescript")], [["flags=hidden"]])

        # The update script is read; the words lockers do not know are sent and say they did nothing.
        self.assertTrue(run["viewupdatescript"]["counts"].endswith("2 done, 1 refused, 0 failed"),
                        run["viewupdatescript"])
        for command in ("readlog", "shutdown"):
            self.assertTrue(run[command]["counts"].endswith("0 done, 1 refused, 0 failed, 2 without effect"),
                            run[command])
        self.assertTrue(run["shutdownHidden"])
        for locker in self.lockers:
            self.assertEqual(len(self.sent(locker, "viewupdatescript")), 1, locker.targets)
            self.assertEqual(len(self.sent(locker, "readlog")), 1, locker.targets)
            self.assertEqual([q["params"] for q in self.sent(locker, "shutdowncomp")],
                             [['flags=-r -f -c "back soon"']])

        self.assertEqual(run["emptyMessage"], "You must enter a message!")
        self.assertTrue(run["message"]["counts"].endswith("2 done, 1 refused, 0 failed"), run["message"])
        self.assertTrue(run["messageHidden"])
        for locker in self.lockers:
            notes = self.sent(locker, "remotemessage")
            self.assertEqual(len(notes), 1, locker.targets)  # the empty one was never sent
            self.assertEqual((notes[0]["mfrom"], notes[0]["msubject"], notes[0]["mbody"]),
                             (["Front desk"], ["Lunch & more"], ["Back at 2.\nKeys: a=b&c"]))
            self.assertEqual(notes[0]["s_password"], [PASSWORD])

        self.assertEqual(run["layoutsTitle"], "Layouts of DESK-A")
        self.assertEqual(run["layoutNames"], ["a.slf", "data.slf", "blue.html"])
        self.assertTrue(run["changeLayout"]["counts"].endswith("2 done, 1 refused, 0 failed"), run["changeLayout"])
        self.assertTrue(run["lockLayout"]["counts"].endswith("1 done, 1 refused, 1 failed"), run["lockLayout"])
        self.assertEqual(per_locker(run["lockLayout"]),
                         {"DESK-A": "done", "DESK-B": "failed", "DESK-REFUSES": "refused"})
        self.assertIn("no layout named blue.html", next(
            i["text"] for i in run["lockLayout"]["items"] if i["text"].startswith("DESK-B ")))
        # Each locker got its own path of the chosen layout, once; the refusing one none.
        for locker, changed, locked in (
                (self.lockers[0], "/home/desk-a/.local/share/brivak/layouts/slf/a.slf",
                 "/home/desk-a/.local/share/brivak/layouts/html/blue.html"),
                (self.lockers[1], "/home/desk-b/.local/share/brivak/layouts/slf/a.slf", None)):
            self.assertEqual([q["s_layout"] for q in self.sent(locker, "changelayout")], [[changed]])
            self.assertEqual([q["s_layout"] for q in self.sent(locker, "lock")], [[locked]] if locked else [])
        self.assertEqual(self.sent(self.lockers[2], "changelayout") + self.sent(self.lockers[2], "lock"), [])
        return run

    def test_commands_at_desk_width(self):
        self.check(1280, 800, "desk")

    def test_commands_at_phone_width(self):
        run = self.check(360, 740, "phone")
        self.assertLessEqual(run["scrollWidth"], 360, run)


class ConsoleOverTlsTest(ConsoleTest):
    """The same console over https (the manager's self-signed certificate is accepted by the test's
    browser context), with plain HTTP refused to every address but 127.0.0.1: the reports of the
    simulated lockers come over TLS as well."""
    SCHEME = "https"
    SETTINGS = []

    test_console_at_phone_width = None  # one width is enough to show the channel


class ConsoleWithoutBrowserTest(unittest.TestCase):
    """What a browser cannot be made to send: a cross-site sign-in and a script's Basic login."""

    def setUp(self):
        wait_ports_free()
        self.manager = Manager(broadcast="127.0.0.9")
        self.addCleanup(self.manager.close)
        url = urllib.parse.urlparse(self.manager.web_base())
        self.host, self.port = url.hostname, url.port

    def request(self, method, path, body=None, headers=None):
        conn = http.client.HTTPConnection(self.host, self.port, timeout=10)
        conn.request(method, path, body=body, headers=headers or {})
        response = conn.getresponse()
        result = (response.status, dict(response.getheaders()), response.read().decode("utf-8", "replace"))
        conn.close()
        return result

    def test_sign_in_from_another_site_and_basic_are_refused(self):
        form = urllib.parse.urlencode({"user": USER, "password": PASSWORD})
        form_type = {"Content-Type": "application/x-www-form-urlencoded"}
        status, headers, _ = self.request("POST", "/console/signin", form,
                                          dict(form_type, Origin="http://attacker.example"))
        self.assertEqual(status, 403)
        self.assertNotIn("Set-Cookie", headers)
        token = __import__("base64").b64encode(f"{USER}:{PASSWORD}".encode()).decode()
        status, _, _ = self.request("GET", "/console/api/computers", headers={"Authorization": "Basic " + token})
        self.assertEqual(status, 401)
        # The phone pages keep Basic.
        status, _, body = self.request("GET", "/manager", headers={"Authorization": "Basic " + token})
        self.assertEqual(status, 200)
        self.assertIn("<!doctype html>", body)

    def test_guessing_is_throttled(self):
        form_type = {"Content-Type": "application/x-www-form-urlencoded"}
        statuses = []
        for _ in range(4):
            form = urllib.parse.urlencode({"user": USER, "password": "guess"})
            statuses.append(self.request("POST", "/console/signin", form, form_type)[0])
        self.assertEqual(statuses, [401, 401, 401, 401])
        # After the fourth failure the address waits 5 s, even with the right password.
        form = urllib.parse.urlencode({"user": USER, "password": PASSWORD})
        status, headers, body = self.request("POST", "/console/signin", form, form_type)
        self.assertEqual(status, 429)
        self.assertIn("Retry-After", headers)


if __name__ == "__main__":
    unittest.main()
