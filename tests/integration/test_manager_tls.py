"""The headless brivakmanager speaks TLS to lockers that offer it and pins their keys: against a
real brivak3 and against listeners of the test (a TLS one with another key, a plain one), all on
127.0.0.1. A listener records every byte it is sent, decrypted, so the tests can say that no
password reached it."""
import http.client
import json
import os
import re
import shutil
import socket
import ssl
import stat
import subprocess
import tempfile
import threading
import unittest

from harness import LOOPBACK, locker_sandbox, wait_for
from locker_sim import status_record
from manager_harness import MANAGER_USER, HeadlessManager

PASSWORD = "tls manager pass"
HTTP_PORT = 8777


class RecordingListener:
    """A server on 127.0.0.1:8777 that records what each connection sends (after the TLS handshake
    when `tls`), and answers a status record. Runs until closed; each connection is bounded."""

    def __init__(self, tls):
        self.received = []
        self.lock = threading.Lock()
        self.context = None
        if tls:
            self.folder = tempfile.mkdtemp(prefix="brivak-tls-")
            key, cert = os.path.join(self.folder, "k.pem"), os.path.join(self.folder, "c.pem")
            subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                            "-nodes", "-keyout", key, "-out", cert, "-days", "2", "-subj",
                            f"/CN={socket.gethostname()}"], check=True, capture_output=True, timeout=30)
            self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            self.context.load_cert_chain(cert, key)
            fingerprint = subprocess.run(["openssl", "x509", "-in", cert, "-noout", "-fingerprint", "-sha256"],
                                         check=True, capture_output=True, text=True, timeout=10).stdout
            self.fingerprint = fingerprint.strip().split("=", 1)[1]
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        wait_for(self._bind, 60, interval=0.2, what="TCP port 8777 to be free")
        self.sock.listen(16)
        self.sock.settimeout(0.2)
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _bind(self):
        try:
            self.sock.bind((LOOPBACK, HTTP_PORT))
            return True
        except OSError:
            return False

    def _serve(self):
        while not self.stopping.is_set():
            try:
                conn, _ = self.sock.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            self._handle(conn)

    def _handle(self, conn):
        conn.settimeout(5)
        data = b""
        try:
            if self.context:
                conn = self.context.wrap_socket(conn, server_side=True)
            while b"\r\n\r\n" not in data:
                chunk = conn.recv(4096)
                if not chunk:
                    break
                data += chunk
                if not self.context and not data[:1].isalpha():
                    # As a plain HTTP server answers what is no request (a TLS hello, for one).
                    conn.sendall(b"HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Length: 0\r\n\r\n")
                    return
            body = status_record(0).encode()
            conn.sendall(b"HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: %d\r\n\r\n" % len(body) + body)
        except (OSError, ssl.SSLError) as e:
            data += f"<{type(e).__name__}>".encode()
        finally:
            with self.lock:
                self.received.append(data)
            conn.close()

    def texts(self):
        with self.lock:
            return list(self.received)

    def close(self):
        self.stopping.set()
        self.thread.join(10)
        self.sock.close()
        if self.context:
            shutil.rmtree(self.folder, ignore_errors=True)


class Console:
    """The manager's console over https on 127.0.0.1, signed in as its administrator."""

    def __init__(self, manager):
        m = wait_for(lambda: re.search(r"Web server listening on port (\d+)\.", manager.output()), 30,
                     what="the web server")
        self.port = int(m.group(1))
        status, headers, _ = self.call("POST", "/console/signin",
                                       f"user={MANAGER_USER}&password={PASSWORD.replace(' ', '+')}")
        assert status == 303, status
        self.cookie = headers["Set-Cookie"].split(";", 1)[0]
        self.token = json.loads(self.call("GET", "/console/api/session")[2])["token"]

    def call(self, method, path, body=None):
        conn = http.client.HTTPSConnection("127.0.0.1", self.port, timeout=10,
                                           context=ssl._create_unverified_context())
        headers = {"Content-Type": "application/x-www-form-urlencoded"}
        if getattr(self, "cookie", None):
            headers.update({"Cookie": self.cookie, "X-Console-Token": self.token if method == "POST" else ""})
        try:
            conn.request(method, path, body=body, headers=headers)
            response = conn.getresponse()
            return response.status, dict(response.getheaders()), response.read().decode("utf-8", "replace")
        finally:
            conn.close()

    def pins(self):
        return {p["address"]: p for p in json.loads(self.call("GET", "/console/api/pins")[2])["pins"]}


class ManagerTlsTest(unittest.TestCase):
    def start_locker(self):
        self.box = locker_sandbox(self, PASSWORD, AllowedRemoteIPs="127.0.0.*")
        proc = self.box.start_locker("-tray")
        m = re.search(r"TLS fingerprint \(SHA-256\): ([0-9A-F:]+)", self.box.output(proc))
        self.assertIsNotNone(m, self.box.output(proc))
        return proc, m.group(1)

    def manager(self, **settings):
        manager = HeadlessManager(PASSWORD, settings=settings)
        self.addCleanup(manager.close)
        return manager

    def capture(self):
        """tcpdump on the loopback, port 8777, into a file; returns a function that stops it and
        returns the captured bytes."""
        path = os.path.join(tempfile.mkdtemp(prefix="brivak-cap-"), "lo.pcap")
        proc = subprocess.Popen(["tcpdump", "-i", "lo", "--immediate-mode", "-U", "-s", "0", "-w", path, "tcp", "port", str(HTTP_PORT)],
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        self.addCleanup(shutil.rmtree, os.path.dirname(path), True)
        # tcpdump says "listening on lo" once it captures.
        line = proc.stderr.readline().decode()
        self.assertIn("listening on", line)

        def stop():
            # Every packet of the exchange is written before tcpdump ends: the capture holds the
            # reply's TLS records once the command's result is out; wait for the file to stop growing.
            sizes = []
            wait_for(lambda: sizes.append(os.path.getsize(path)) or (len(sizes) > 5 and sizes[-1] == sizes[-6]),
                     10, interval=0.1, what="the capture to settle")
            proc.terminate()
            proc.wait(timeout=10)
            with open(path, "rb") as f:
                data = f.read()
            proc.stderr.close()
            return data
        return stop

    def test_pins_on_first_contact_commands_over_tls_and_refuses_a_changed_key(self):
        proc, fingerprint = self.start_locker()
        stop_capture = self.capture()
        manager = self.manager(enablewebserver="1", webserverport="0")
        manager.wait_output(f"Pinned the key of {LOOPBACK} ({socket.gethostname()}): {fingerprint}")
        pins = os.path.join(manager.home, ".config", "brivak", "lockerpins.txt")
        self.assertEqual(stat.S_IMODE(os.stat(pins).st_mode), 0o600)
        with open(pins, encoding="utf-8") as f:
            self.assertEqual(f.read(), f"{LOOPBACK}\t{socket.gethostname()}\t{fingerprint}\n")
        rows = manager.wait_computers(lambda c: any(v[0] == LOOPBACK for v in c.values()), what="the locker")
        name = next(k for k, v in rows.items() if v[0] == LOOPBACK)

        manager.send(f"lock {name}")
        manager.wait_output(f"RESULT lock {LOOPBACK} DONE locked")
        manager.send(f"unlock {name}")
        manager.wait_output(f"RESULT unlock {LOOPBACK} DONE unlocking")
        # Over TLS: the locker saw its commands as remote ones from the manager's address.
        self.box.wait_log(f"Locked by remote address {LOOPBACK}")
        # On the wire: a TLS exchange, with neither the password nor a request in clear.
        captured = stop_capture()
        self.assertIn(b"\x16\x03\x01", captured)  # a TLS handshake record went by
        self.assertNotIn(PASSWORD.encode(), captured)
        self.assertNotIn(PASSWORD.replace(" ", "%20").encode(), captured)
        self.assertNotIn(b"s_password", captured)

        # Another key at the same address (a new locker, or someone else): refused, nothing sent.
        self.box.close()
        listener = RecordingListener(tls=True)
        self.addCleanup(listener.close)
        manager.send(f"lock {name}")
        manager.wait_output(f"Security: the key of {LOOPBACK} is not the one pinned at first contact")
        manager.wait_output(f"RESULT lock {LOOPBACK}")
        # The listener saw a handshake, and then the end of the connection: no request.
        wait_for(listener.texts, 10, what="the listener to see the connection end")
        for data in listener.texts():
            self.assertNotIn(b"s_password", data)
            self.assertNotIn(b"GET ", data)
        self.assertNotIn(PASSWORD, manager.output())

        # The console shows the changed key beside the pin; accepting it takes the session's token.
        console = Console(manager)
        pin = console.pins()[LOOPBACK]
        self.assertEqual((pin["text"], pin["fingerprint"], pin["changed"]),
                         ("key changed", fingerprint, listener.fingerprint))
        console.token, token = "wrong", console.token
        self.assertEqual(console.call("POST", "/console/api/pins/accept", f"address={LOOPBACK}")[0], 403)
        console.token = token
        self.assertEqual(console.pins()[LOOPBACK]["text"], "key changed")

        # Until the administrator accepts the new key: then it is the pin, and commands go to it.
        manager.send(f"acceptkey {LOOPBACK}")
        manager.wait_output(f"ACCEPTKEY {LOOPBACK} OK")
        manager.wait_output(f"Accepted the new key of {LOOPBACK} ({socket.gethostname()}): {listener.fingerprint}")
        self.assertEqual(console.pins()[LOOPBACK]["text"], listener.fingerprint[:11] + "...")
        # Nothing waits any more: the console's accept finds no changed key.
        self.assertEqual(console.call("POST", "/console/api/pins/accept", f"address={LOOPBACK}")[0], 404)
        manager.send("pins")
        manager.wait_output("END PINS")
        self.assertIn(f"PIN {LOOPBACK} {socket.gethostname()} {listener.fingerprint}", manager.lines())
        manager.send(f"lock {name}")
        manager.wait_output(f"RESULT lock {LOOPBACK}", count=2)
        wait_for(lambda: any(data.startswith(b"GET /lock?") for data in listener.texts()), 10,
                 what="the lock request at the accepted key")
        self.assertEqual(manager.stop(), 0)

    def test_refuse_plain_lockers_sends_no_credentials_to_a_plain_only_locker(self):
        listener = RecordingListener(tls=False)
        self.addCleanup(listener.close)
        manager = self.manager(refuseplainlockers="1")
        manager.send(f"lock {LOOPBACK}")
        manager.wait_output(f"Security: {LOOPBACK} offers no TLS and lockers without it are refused")
        manager.wait_output(f"RESULT lock {LOOPBACK}")
        wait_for(listener.texts, 10, what="the manager to try the address")
        received = listener.texts()
        for data in received:
            self.assertNotIn(b"s_password", data)
            self.assertNotIn(b"GET ", data)

    def test_without_the_setting_a_plain_only_locker_is_still_served(self):
        listener = RecordingListener(tls=False)
        self.addCleanup(listener.close)
        manager = self.manager()
        manager.send(f"lock {LOOPBACK}")
        manager.wait_output(f"RESULT lock {LOOPBACK}")
        wait_for(lambda: any(data.startswith(b"GET /lock?") for data in listener.texts()), 10,
                 what="the lock request in plain HTTP")


if __name__ == "__main__":
    unittest.main()
