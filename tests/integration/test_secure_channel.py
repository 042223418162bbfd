"""The locker's command channel over TLS: brivak3 serves TLS 1.3 and plain HTTP on port 8777, with
a key pair of its own made at the first start; with RefusePlainRemote it turns plain commands from
other addresses away. The clients are openssl s_client, curl and Python's ssl module; every
connection goes to 127.0.0.1 from 127.0.0.1 or 127.0.0.2."""
import hashlib
import os
import re
import socket
import ssl
import stat
import subprocess
import time
import unittest

from harness import (EVENT_PORT, HTTP_PORT, LOOPBACK, OTHER_LOOPBACK, HttpReply, locker_sandbox, query_text,
                     read_all)

PASSWORD = "tls pass 1"
REFUSED = "Refused: this computer takes remote commands over TLS only; update the manager"


def good():
    return query_text(s_username="", s_password=PASSWORD)


def tls_get(target, source=None, timeout=10.0):
    """One GET over TLS 1.3 (any certificate); returns (HttpReply, the certificate's SHA-256)."""
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    context.minimum_version = ssl.TLSVersion.TLSv1_3
    deadline = time.monotonic() + timeout
    raw = socket.create_connection((LOOPBACK, HTTP_PORT), timeout=timeout,
                                   source_address=(source, 0) if source else None)
    with context.wrap_socket(raw) as sock:
        der = sock.getpeercert(binary_form=True)
        sock.sendall(f"GET {target} HTTP/1.1\r\nHost: {LOOPBACK}\r\n\r\n".encode())
        try:
            data = read_all(sock, deadline)
        except ssl.SSLError:
            data = b""
    return HttpReply(data), colon_hex(hashlib.sha256(der).digest())


def colon_hex(digest):
    return ":".join(f"{b:02X}" for b in digest)


def s_client(*args):
    """openssl s_client to the locker with no input; returns (exit code, output)."""
    proc = subprocess.run(["openssl", "s_client", "-connect", f"{LOOPBACK}:{HTTP_PORT}", *args],
                          stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=20)
    return proc.returncode, proc.stdout + proc.stderr


def curl(url, *args):
    proc = subprocess.run(["curl", "-sS", "--max-time", "10", "-D", "-", url, *args],
                          capture_output=True, text=True, timeout=20)
    return proc.stdout


def record_of(reply):
    body = reply.body
    m = re.search(r"<tlsfingerprint>([^<]*)</tlsfingerprint>", body)
    return m.group(1) if m else None


class SecureChannelTest(unittest.TestCase):
    def start(self, **security):
        self.box = locker_sandbox(self, PASSWORD, AllowedRemoteIPs="127.0.0.*", allowRemoteUnlocking="1",
                                  **security)
        self.proc = self.box.start_locker("-tray")
        return self.proc

    def console_fingerprint(self):
        m = re.search(r"TLS fingerprint \(SHA-256\): ([0-9A-F:]+)", self.box.output(self.proc))
        self.assertIsNotNone(m, self.box.output(self.proc))
        return m.group(1)

    def test_tls13_handshake_fingerprint_everywhere_and_plain_http_beside_it(self):
        self.start()
        console = self.console_fingerprint()

        code, out = s_client("-tls1_3", "-showcerts")
        self.assertEqual(code, 0, out)
        self.assertIn("TLSv1.3", out)
        pem = re.search(r"-----BEGIN CERTIFICATE-----.*?-----END CERTIFICATE-----", out, re.S).group(0)
        x509 = subprocess.run(["openssl", "x509", "-noout", "-fingerprint", "-sha256", "-subject"],
                              input=pem, capture_output=True, text=True, timeout=10).stdout
        self.assertIn(f"Fingerprint={console}", x509)
        self.assertIn(f"CN = {socket.gethostname()}", x509)

        # Nothing older than TLS 1.3.
        code, out = s_client("-tls1_2")
        self.assertNotEqual(code, 0, out)

        reply, seen = tls_get("/query?" + good())
        self.assertEqual(reply.status_line, "HTTP/1.1 200 OK", reply)
        self.assertEqual(seen, console)
        self.assertEqual(record_of(reply), console)

        plain = curl(f"http://{LOOPBACK}:{HTTP_PORT}/query?" + good())
        self.assertIn(f"<tlsfingerprint>{console}</tlsfingerprint>", plain)
        secure = curl(f"https://{LOOPBACK}:{HTTP_PORT}/query?" + good(), "-k", "--tlsv1.3")
        self.assertIn(f"<tlsfingerprint>{console}</tlsfingerprint>", secure)

        # The key pair sits in the data folder, owner-only, and a restart keeps it.
        folder = os.path.join(self.box.app_data, "tls")
        self.assertEqual(stat.S_IMODE(os.stat(folder).st_mode), 0o700)
        for name in ("brivak3.key", "brivak3.crt"):
            self.assertEqual(stat.S_IMODE(os.stat(os.path.join(folder, name)).st_mode), 0o600, name)
        self.proc.terminate()
        self.proc.wait(timeout=15)
        self.proc = self.box.start_locker("-tray")
        self.assertEqual(self.console_fingerprint(), console)

    def test_refuse_plain_remote_turns_away_plain_commands_from_other_addresses(self):
        events = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.addCleanup(events.close)
        events.bind((LOOPBACK, EVENT_PORT))
        self.start(RefusePlainRemote="1")

        # Plain from another address: the reason, a security event, and no lock.
        reply = HttpReply(subprocess.run(
            ["curl", "-sS", "--max-time", "10", "-i", "--interface", OTHER_LOOPBACK,
             f"http://{LOOPBACK}:{HTTP_PORT}/lock?" + good()], capture_output=True, timeout=20).stdout)
        self.assertEqual(reply.status_line, f"HTTP/1.1 200 {REFUSED}", reply)
        events.settimeout(10)
        data, _ = events.recvfrom(8192)
        self.assertEqual(data, f"/se:Plain HTTP command refused from {OTHER_LOOPBACK}".encode())
        reply, _ = tls_get("/query?" + good())
        self.assertIn("<status>Unlocked</status>", reply.body)

        # TLS from the same address, and plain from this computer's own lock page, work as before.
        reply, _ = tls_get("/query?" + good(), source=OTHER_LOOPBACK)
        self.assertIn("<status>Unlocked</status>", reply.body, reply)
        plain = curl(f"http://{LOOPBACK}:{HTTP_PORT}/query?" + good())
        self.assertIn("<status>Unlocked</status>", plain)


if __name__ == "__main__":
    unittest.main()
