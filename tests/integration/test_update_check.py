"""The update check of the real brivak3 (started to the tray on the private Xvfb) against an HTTPS
server of the test's own on 127.0.0.1, whose certificate comes from a CA that the test makes with
openssl and hands to brivak3 through SSL_CERT_FILE. A newer release shows the window "Brivak
Updater"; the current release shows nothing; a certificate from another CA is refused and logged;
a download that ends early is never opened, a complete one is offered and opened with xdg-open (a
recording stand-in on PATH)."""
import http.server
import os
import shutil
import ssl
import subprocess
import tempfile
import threading
import unittest

from harness import wait_for
from locked_desktop import LockedDesktopTest, locker_settings

PASSWORD = "Update pass 7"
SETUP = b"#!/bin/sh\necho new release\n" * 50


def openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True, timeout=60,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_ca(folder, name):
    """A CA and a server certificate for 127.0.0.1 signed by it: (ca.pem, server.pem, server.key)."""
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", f"{name}-ca.key", "-out", f"{name}-ca.pem",
            "-days", "2", "-subj", f"/CN=brivak test CA {name}", cwd=folder)
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", f"{name}-server.key", "-out", f"{name}-server.csr",
            "-subj", "/CN=127.0.0.1", cwd=folder)
    with open(os.path.join(folder, f"{name}.ext"), "w") as f:
        f.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n")
    openssl("x509", "-req", "-in", f"{name}-server.csr", "-CA", f"{name}-ca.pem", "-CAkey", f"{name}-ca.key",
            "-CAcreateserial", "-out", f"{name}-server.pem", "-days", "2", "-extfile", f"{name}.ext", cwd=folder)
    return tuple(os.path.join(folder, f"{name}-{part}") for part in ("ca.pem", "server.pem", "server.key"))


def version_file(timecode, url):
    return (f"<version>3.2</version><date>May 1st, 2027</date><timecode>{timecode}</timecode>"
            f"<url>{url}</url><text>Faster locks.</text>"
            "<bversion></bversion><bdate></bdate><btimecode>0</btimecode><burl></burl><btext></btext>").encode()


class Server:
    """HTTPS on 127.0.0.1 (port 0) with the given certificate; `files` maps paths to bodies, and a
    path in `truncated` announces its whole length but sends only the first bytes."""

    def __init__(self, cert, key):
        self.files = {}
        self.truncated = set()
        self.requests = []
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                outer.requests.append(self.path)
                body = outer.files.get(self.path)
                if body is None:
                    self.send_error(404)
                    return
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                if self.path in outer.truncated:
                    self.wfile.write(body[:10])
                    self.wfile.flush()
                    self.close_connection = True
                    return
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        self.httpd.socket = context.wrap_socket(self.httpd.socket, server_side=True)
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path=""):
        return f"https://127.0.0.1:{self.port}{path}"

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class UpdateCheckTest(LockedDesktopTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.certs = tempfile.mkdtemp(prefix="brivak-ca-")
        cls.ours = make_ca(cls.certs, "ours")
        cls.other = make_ca(cls.certs, "other")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.certs, ignore_errors=True)
        super().tearDownClass()

    def setUp(self):
        super().setUp()
        # xdg-open stand-in: records what it was asked to open.
        self.opened = os.path.join(self.box.root, "opened.txt")
        fake_bin = os.path.join(self.box.root, "fake-bin")
        os.makedirs(fake_bin)
        with open(os.path.join(fake_bin, "xdg-open"), "w") as f:
            f.write(f"#!/bin/sh\nprintf '%s\\n' \"$1\" >> '{self.opened}'\n")
        os.chmod(os.path.join(fake_bin, "xdg-open"), 0o755)
        self.box.extra_env["PATH"] = fake_bin + ":" + os.environ.get("PATH", "/usr/bin:/bin")
        self.box.extra_env["SSL_CERT_FILE"] = self.ours[0]

    def serve(self, ca):
        server = Server(ca[1], ca[2])
        self.addCleanup(server.stop)
        return server

    def start(self, server):
        self.box.write_registry(locker_settings(PASSWORD, General={
            "LayoutMode": "0", "CheckForUpdates": "1", "WantsBetas": "0", "UpdateURL": server.url()}))
        self.proc = self.box.start_locker("-tray")

    def visible(self, title):
        found = self.desktop.run("xdotool", "search", "--onlyvisible", "--name", "^" + title + "$", check=False)
        return [int(w) for w in found.stdout.split()] if found.returncode == 0 else []

    def output(self):
        return self.box.output(self.proc)

    def opened_files(self):
        try:
            with open(self.opened) as f:
                return f.read().splitlines()  # one path a line: the data folder's name holds a space
        except FileNotFoundError:
            return []

    def install(self, path):
        """Starts the install in the open window and gives the administrator's password."""
        window = self.visible("Brivak Updater")[0]
        self.desktop.run("xdotool", "windowfocus", str(window), check=False)
        self.desktop.key("Return")  # "Download and Install Update" is the default button
        wait_for(lambda: self.visible("Unlock Brivak"), 15, what="the password prompt")
        self.desktop.type_text(PASSWORD)
        self.desktop.key("Return")
        wait_for(lambda: path in self.server.requests, 20, what="the download request")

    def test_a_newer_release_shows_the_window_and_a_complete_download_is_opened(self):
        self.server = self.serve(self.ours)
        self.server.files["/dev/brivak-version.dat"] = version_file(42800, self.server.url("/pub/brivak-3.2.run"))
        self.server.files["/pub/brivak-3.2.run"] = SETUP
        self.start(self.server)
        wait_for(lambda: self.visible("Brivak Updater"), 30, what="the updater window")
        self.assertIn("/dev/brivak-version.dat", self.server.requests)
        self.assertIn("Checking For Updates...Done", self.output())
        self.install("/pub/brivak-3.2.run")
        wait_for(lambda: self.visible("Brivak Update"), 20, what="the offer to open the download")
        target = os.path.join(self.box.app_data, "updates", "brivak-3.2.run")
        # Yes (the default button); a key pressed before the box has the focus is lost: again then.
        for _ in range(4):
            if not self.visible("Brivak Update"):
                break
            self.desktop.key("Return")
            try:
                wait_for(lambda: not self.visible("Brivak Update"), 5, what="the offer to close")
            except AssertionError:
                pass
        wait_for(lambda: self.opened_files() == [target], 20, what="xdg-open of the download")
        with open(target, "rb") as f:
            self.assertEqual(f.read(), SETUP)

    def test_a_truncated_download_is_never_opened(self):
        self.server = self.serve(self.ours)
        self.server.files["/dev/brivak-version.dat"] = version_file(42800, self.server.url("/pub/cut.run"))
        self.server.files["/pub/cut.run"] = SETUP
        self.server.truncated.add("/pub/cut.run")
        self.start(self.server)
        wait_for(lambda: self.visible("Brivak Updater"), 30, what="the updater window")
        self.install("/pub/cut.run")
        wait_for(lambda: "EX: update download:" in self.output(), 30, what="the failed download on the console")
        self.box.wait_log("Update download failed: " + self.output().split("EX: update download: ", 1)[1]
                          .splitlines()[0])
        self.assertEqual(self.opened_files(), [])
        updates = os.path.join(self.box.app_data, "updates")
        self.assertEqual(os.listdir(updates), [], "no file, partial or whole, is left")
        self.assertEqual(self.visible("Brivak Update"), [])

    def test_the_current_release_shows_nothing(self):
        self.server = self.serve(self.ours)
        self.server.files["/dev/brivak-version.dat"] = version_file(42754, self.server.url("/pub/x.run"))
        self.start(self.server)
        wait_for(lambda: "Checking For Updates...Done" in self.output(), 30, what="the check")
        self.assertEqual(self.visible("Brivak Updater"), [])
        self.assertNotIn("/pub/x.run", self.server.requests)

    def test_a_certificate_from_another_ca_is_refused_and_logged(self):
        self.server = self.serve(self.other)
        self.server.files["/dev/brivak-version.dat"] = version_file(42800, self.server.url("/pub/x.run"))
        self.start(self.server)
        wait_for(lambda: "EX: Update check failed: " in self.output(), 30, what="the refused check")
        self.assertEqual(self.server.requests, [], "no request reaches a server that is not trusted")
        self.assertTrue([line for line in self.box.log_texts() if line.startswith("Update check failed: ")],
                        self.box.log_texts())
        self.assertEqual(self.visible("Brivak Updater"), [])


if __name__ == "__main__":
    unittest.main()
