"""The manager's web server over TLS, with the real headless brivakmanager on loopback:
`openssl s_client` completes a TLS 1.3 handshake on the web port and sees the certificate whose
SHA-256 fingerprint the manager printed; the key pair is the manager's own, owner-only, in its
settings folder; plain HTTP is answered to 127.0.0.1 and, unless `webserverplain` allows it,
refused to the other addresses (here 127.0.0.2), which are served over https. Every wait has a
deadline."""
import http.client
import os
import re
import ssl
import stat
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "integration"))

from harness import wait_for, wait_ports_free  # noqa: E402
from test_web import Manager  # noqa: E402

OTHER = "127.0.0.2"  # stands for another computer: not 127.0.0.1
PRINTED = re.compile(r"^Web server TLS fingerprint \(SHA-256\): ([0-9A-F:]{95})$", re.MULTILINE)


def fetch(port, path, source="127.0.0.1", secure=False):
    """(status, body, Set-Cookie) of one GET from `source`."""
    if secure:
        conn = http.client.HTTPSConnection("127.0.0.1", port, timeout=10, source_address=(source, 0),
                                           context=ssl._create_unverified_context())
    else:
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=10, source_address=(source, 0))
    try:
        conn.request("GET", path)
        response = conn.getresponse()
        return response.status, response.read().decode("utf-8", "replace"), response.getheader("Set-Cookie")
    finally:
        conn.close()


def s_client_fingerprint(port):
    """The handshake's protocol and the SHA-256 fingerprint of the certificate the port shows."""
    shown = subprocess.run(["openssl", "s_client", "-connect", f"127.0.0.1:{port}", "-tls1_3"],
                           input=b"", capture_output=True, timeout=20)
    text = shown.stdout.decode("utf-8", "replace")
    protocol = re.search(r"Protocol\s*:\s*(\S+)", text) or re.search(r"New, (TLSv[0-9.]+)", text)
    pem = re.search(r"-----BEGIN CERTIFICATE-----.*?-----END CERTIFICATE-----", text, re.DOTALL)
    if not pem:
        raise AssertionError("s_client saw no certificate:\n" + text + shown.stderr.decode())
    digest = subprocess.run(["openssl", "x509", "-noout", "-fingerprint", "-sha256"], input=pem.group(0).encode(),
                            capture_output=True, timeout=20, check=True).stdout.decode()
    return (protocol.group(1) if protocol else ""), digest.strip().split("=", 1)[1]


class WebTlsTest(unittest.TestCase):
    def start(self, settings=()):
        wait_ports_free()
        manager = Manager(broadcast="127.0.0.9", settings=list(settings))
        self.addCleanup(manager.close)
        port = int(manager.web_base().rsplit(":", 1)[1])
        printed = wait_for(lambda: PRINTED.search(manager.output()), 30, interval=0.05,
                           what="the web server's fingerprint line").group(1)
        return manager, port, printed

    def test_the_port_shows_the_printed_fingerprint_and_plain_http_is_for_this_computer(self):
        manager, port, printed = self.start()
        protocol, fingerprint = s_client_fingerprint(port)
        self.assertEqual(protocol, "TLSv1.3")
        self.assertEqual(fingerprint, printed)

        folder = os.path.join(manager.home, ".config", "brivak")
        for name in ("webserver.key", "webserver.crt"):
            mode = stat.S_IMODE(os.stat(os.path.join(folder, name)).st_mode)
            self.assertEqual(mode, 0o600, name)
        self.assertEqual(stat.S_IMODE(os.stat(folder).st_mode), 0o700)

        # Plain HTTP from this computer, https from anywhere; plain HTTP from another address is
        # refused and told where to go, before the console looks at anything.
        status, body, _ = fetch(port, "/console/")
        self.assertEqual(status, 200)
        self.assertIn("<form", body)
        status, body, _ = fetch(port, "/console/", source=OTHER, secure=True)
        self.assertEqual(status, 200)
        self.assertIn("<form", body)
        status, body, _ = fetch(port, "/console/", source=OTHER)
        self.assertEqual(status, 403)
        self.assertIn("https://127.0.0.1:%d/console/" % port, body)

    def test_the_setting_lets_other_addresses_speak_plain_http(self):
        _, port, _ = self.start(settings=[("webserverplain", "1")])
        for secure in (False, True):
            status, body, _ = fetch(port, "/console/", source=OTHER, secure=secure)
            self.assertEqual(status, 200, secure)
            self.assertIn("<form", body)


if __name__ == "__main__":
    unittest.main()
