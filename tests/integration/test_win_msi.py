"""The Windows installer (scripts/build-msi.sh) read with msiinfo, then installed and removed under
Wine with msiexec /qn in a fresh prefix: the programs, layouts, console and help pages land in
Program Files\\Brivak with two Start-menu entries and no start-up entry; brivak3.exe started from
there answers /query on loopback; removal leaves nothing in Program Files. Run by
scripts/test-win64.sh in a network namespace of its own; BRIVAK_MSI names the installer."""
import glob
import os
import signal
import subprocess
import unittest

from desktop import Desktop
from harness import http_get, query_text, sha1_hex, stop_process, wait_for
from wine_desktop import WinePrefix, private_loopback

PASSWORD = "sesame"
RUN_KEYS = ["HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run",
            "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"]


def table(msi, name):
    """The rows of one table of the MSI, as lists of fields (msiinfo's export without its 3 head lines)."""
    text = subprocess.run(["msiinfo", "export", msi, name], check=True, capture_output=True, text=True).stdout
    return [line.split("\t") for line in text.splitlines()[3:] if line]


def watchdog_pids():
    """The processes of the installed brivak3-watchdog.exe (by their command line)."""
    pids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                cmdline = f.read()
        except OSError:
            continue
        if b"brivak3-watchdog.exe" in cmdline:
            pids.append(int(entry))
    return pids


class WinMsiTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        private_loopback()
        cls.msi = os.environ["BRIVAK_MSI"]
        cls.desktop = Desktop().start()
        cls.prefix = WinePrefix(cls.desktop.display)

    @classmethod
    def tearDownClass(cls):
        cls.prefix.close()
        cls.desktop.stop()

    def program_files(self):
        return os.path.join(self.prefix.path, "drive_c", "Program Files", "Brivak")

    def msiexec(self, *args):
        result = subprocess.run(["wine", "msiexec", *args, "Z:" + os.path.abspath(self.msi).replace("/", "\\"), "/qn"],
                                env=self.prefix.env(), capture_output=True, timeout=300)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def run_entries(self):
        text = ""
        for key in RUN_KEYS:
            text += subprocess.run(["wine", "reg", "query", key], env=self.prefix.env(), capture_output=True,
                                   timeout=60).stdout.decode("utf-8", "replace")
        return text.lower()

    def test_the_tables(self):
        files = {row[2].split("|")[-1] for row in table(self.msi, "File")}
        for name in ("brivak3.exe", "brivak3-watchdog.exe", "brivakmanager.exe", "simple.ini", "bluegeneric.html", "console.html",
                     "console.js", "signin.html", "firststart.html", "brivakmanager.html", "index.html"):
            self.assertIn(name, files)
        shortcuts = {row[2]: row for row in table(self.msi, "Shortcut")}
        self.assertEqual(set(shortcuts), {"Brivak", "Brivak Manager"})
        self.assertEqual(shortcuts["Brivak"][4], "[INSTALLDIR]brivak3.exe")
        self.assertEqual(shortcuts["Brivak Manager"][4], "[INSTALLDIR]brivakmanager.exe")
        directories = {row[0]: row for row in table(self.msi, "Directory")}
        self.assertEqual(directories["INSTALLDIR"][1], "ProgramFiles64Folder")
        self.assertEqual(directories["MenuDir"][1], "ProgramMenuFolder")
        # No start-up entry: nothing under a Run key, no service.
        for row in table(self.msi, "Registry"):
            self.assertNotIn("currentversion\\run", row[2].lower(), row)
        self.assertEqual(table(self.msi, "ServiceInstall"), [])

    def test_installed_the_locker_answers_and_removal_leaves_nothing(self):
        self.msiexec("/i")
        folder = self.program_files()
        for path in ("brivak3.exe", "brivak3-watchdog.exe", "brivakmanager.exe", "layouts/slf/simple.ini", "layouts/html/bluegeneric.html",
                     "console/console.html", "htmlhelp/brivakmanager.html"):
            self.assertTrue(os.path.isfile(os.path.join(folder, path)), path)
        # The common Start menu's folder (where Wine keeps it: found by its entries).
        found = glob.glob(os.path.join(self.prefix.path, "drive_c", "**", "Start Menu", "Programs", "Brivak",
                                       "*.lnk"), recursive=True)
        self.assertTrue(found, "no Start-menu entries")
        menu = os.path.dirname(found[0])
        self.assertEqual(sorted(os.listdir(menu)), ["Brivak Manager.lnk", "Brivak.lnk"])
        self.assertNotIn("brivak", self.run_entries(), "the installer writes no start-up entry")

        # The locker from Program Files, single-user with a known password, answers /query.
        self.prefix.set_values("Brivak 3.0\\Settings", {"firstRun": "0"})
        self.prefix.set_values("Brivak 3.0\\General", {"LayoutMode": "0"})
        self.prefix.set_values("Brivak 3.0\\Security", {"passwordHash": sha1_hex(PASSWORD), "MasterIP": "127.0.0.1",
                                                        "multiUser": "0"})
        out_path = os.path.join(self.prefix.path, "locker-out.txt")
        with open(out_path, "wb") as out:
            locker = subprocess.Popen(["wine", "C:\\Program Files\\Brivak\\brivak3.exe", "-tray"], env=self.prefix.env(),
                                      stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)

        def output():
            with open(out_path, "rb") as f:
                return f.read().decode("utf-8", "replace")
        try:
            wait_for(lambda: "Connectivity established" in output() or locker.poll() is not None, 60,
                     what="the installed locker's connectivity self-test")
            self.assertIsNone(locker.poll(), output())
            reply = http_get("/query?" + query_text(s_username="", s_password=PASSWORD))
            self.assertEqual(reply.status, 200, reply.raw)
            self.assertIn("<computername>", reply.body)
        finally:
            stop_process(locker)
            # The watchdog that the locker started from Program Files is a program of its own: the
            # user quits it too before a removal (a running program's file stays behind).
            for pid in watchdog_pids():
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            wait_for(lambda: not watchdog_pids(), 20, what="the watchdog to end")

        self.msiexec("/x")
        leftovers = [os.path.join(root, name) for root, _, names in os.walk(folder) for name in names]
        self.assertEqual(leftovers, [], "nothing is left in Program Files")
        self.assertFalse(os.path.exists(folder), "the folder itself goes too")
        self.assertFalse(os.path.exists(menu), "the Start-menu entries go")

    def installed_versions(self):
        """The DisplayVersion of every installed program named Brivak (the uninstall entries)."""
        key = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
        text = subprocess.run(["wine", "reg", "query", key, "/s"], env=self.prefix.env(), capture_output=True,
                              timeout=60).stdout.decode("utf-8", "replace")
        versions, name = [], None
        for line in text.splitlines():
            fields = line.split(None, 2)
            if line.startswith("HKEY_"):
                name = None
            elif len(fields) == 3 and fields[0] == "DisplayName":
                name = fields[2].strip()
            elif len(fields) == 3 and fields[0] == "DisplayVersion" and name == "Brivak":
                versions.append(fields[2].strip())
        return versions

    def test_a_later_installer_replaces_the_installed_version_and_an_older_one_is_refused(self):
        upgrade = {row[0] for row in table(self.msi, "Upgrade")}
        self.assertEqual(upgrade, {"{057C19A3-17AD-4AE6-8075-A49709E17044}"})
        root = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
        later = subprocess.run(["scripts/build-msi.sh"], cwd=root, capture_output=True, text=True, timeout=300,
                               env=dict(os.environ, BRIVAK_MSI_VERSION="3.1.9")).stdout.strip().splitlines()[-1]
        later = os.path.join(root, later)
        self.addCleanup(os.remove, later)

        self.msiexec("/i")
        self.assertEqual(len(self.installed_versions()), 1)
        result = subprocess.run(["wine", "msiexec", "/i", "Z:" + later.replace("/", "\\"), "/qn"],
                                env=self.prefix.env(), capture_output=True, timeout=300)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(self.installed_versions(), ["3.1.9"], "one entry, the later version")
        self.assertTrue(os.path.isfile(os.path.join(self.program_files(), "brivak3.exe")))
        # The earlier installer over the later version: refused, the later one stays.
        older = subprocess.run(["wine", "msiexec", "/i", "Z:" + os.path.abspath(self.msi).replace("/", "\\"), "/qn"],
                               env=self.prefix.env(), capture_output=True, timeout=300)
        self.assertNotEqual(older.returncode, 0)
        self.assertEqual(self.installed_versions(), ["3.1.9"])

        result = subprocess.run(["wine", "msiexec", "/x", "Z:" + later.replace("/", "\\"), "/qn"],
                                env=self.prefix.env(), capture_output=True, timeout=300)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(self.installed_versions(), [])
        self.assertFalse(os.path.exists(self.program_files()))


if __name__ == "__main__":
    unittest.main()
