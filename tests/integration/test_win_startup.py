"""brivak3.exe under Wine: its start-up registration and its screen savers.

The StartupMode of the registry gives, at the end of a lock, the Run/RunOnce values or the
scheduled task (read back with `wine reg query` and from the Task Scheduler's folder) and never the
Linux form's files; the browser emulation value is written at every start. The saver search lists
the .scr files of the system folder by their description resource (a recording saver built with
mingw, RECORDSAVER_SCR), a lock starts the default saver with "/s", and "brivak3.exe /p <window>"
paints its band into a real window (PREVIEWHOST_EXE) until that window is gone.
Run by scripts/test-win64.sh in a network namespace of its own; BRIVAK_SCREENSHOTS names the folder
for the preview's picture."""
import os
import shutil
import subprocess
import unittest

from desktop import PixelSampler
from harness import http_get, query_text, stop_process, wait_for
from wine_desktop import DummyDesktop, WineLocker, WinePrefix, private_loopback

PASSWORD = "sesame"
RUN = "Software\\Microsoft\\Windows\\CurrentVersion\\Run"
RUN_ONCE = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce"
EMULATION = "Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION"
EXE = "C:\\brivak\\brivak3.exe"
TASK = "Run Brivak on Startup"
# The preview host's window on the screen, and what brivak3.exe paints into it.
HOST_LEFT, HOST_TOP, HOST_WIDTH = 100, 100, 200
BAND_TOP, BAND_BOTTOM, TEXT_LEFT = 43, 65, 45
BLACK, WHITE, GREEN = 0x000000, 0xFFFFFF, 0x00FF00


class WinStartupTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        private_loopback()
        cls.desktop = DummyDesktop().start()
        cls.addClassCleanup(cls.desktop.stop)
        cls.prefix = WinePrefix(cls.desktop.display)
        cls.addClassCleanup(cls.prefix.close)
        # Windows runs its Task Scheduler service from the start; Wine starts it on request, once the
        # prefix's first start is over (until then the service database is locked).
        subprocess.run(["wineserver", "-w"], env=cls.prefix.env(), check=True, timeout=120)
        cls.prefix.run("wine", "net", "start", "schedule")

    def setUp(self):
        self.locker = WineLocker(self.prefix, PASSWORD, allowRemoteUnlocking="1")
        self.addCleanup(self.locker.close)

    def reg_query(self, root, key, name):
        """The value's type and data as `wine reg query` shows them, or None when it is missing."""
        result = subprocess.run(["wine", "reg", "query", root + "\\" + key, "/v", name], env=self.prefix.env(),
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=60)
        for line in result.stdout.decode("utf-8", "replace").splitlines():
            parts = line.strip().split(None, 2)
            if len(parts) >= 2 and parts[0] == name and parts[1].startswith("REG_"):
                return parts[1], (parts[2] if len(parts) > 2 else "")
        return None

    def task_file(self):
        """Where the Task Scheduler keeps the task's definition (Wine spells the folder "tasks")."""
        system = os.path.join(self.prefix.path, "drive_c", "windows", "system32")
        folders = [name for name in os.listdir(system) if name.lower() == "tasks"] or ["Tasks"]
        return os.path.join(system, folders[0], TASK)

    def lock(self, proc):
        wait_for(lambda: "brivak3-watchdog: running" in self.locker.output(proc), 30, what="the lock's watchdog")
        reply = http_get("/lock?" + query_text(s_username="", s_password=PASSWORD))
        self.assertEqual(reply.status, 200, reply.raw)
        query = "/query?" + query_text(s_username="", s_password=PASSWORD)
        wait_for(lambda: "<status>Locked</status>" in http_get(query).body, 30, what="the lock")

    def unlock(self, proc):
        """The lock's end through the command port; it writes the start-up data."""
        reply = http_get("/unlock?" + query_text(s_username="", s_password=PASSWORD))
        self.assertEqual(reply.status, 200, reply.raw)
        # The start-up data is written before the lock frees its resources; the watchdog hears of the
        # end afterwards (a locker stopped before that would be started again, locked).
        wait_for(lambda: "Freeing resources..." in self.locker.output(proc)
                 and "brivak3-watchdog: lock ended" in self.locker.output(proc), 30, what="the lock's end")
        self.assertNotIn("Exception while writing Startup Data!", self.locker.output(proc))

    def run_mode(self, mode):
        """Starts the locker with StartupMode `mode`, locks and unlocks it, and stops it. Returns the
        root its entries go to (HKLM when it runs elevated, as Wine's user does)."""
        self.prefix.set_values("Brivak 3.0\\General", {"StartupMode": str(mode)})
        proc = self.locker.start_locker("-tray")
        self.lock(proc)
        self.unlock(proc)
        output = self.last_output = self.locker.output(proc)
        self.locker.close()
        return "HKLM" if "Elevation: Admin privledges detected." in output else "HKCU"

    def test_each_startup_mode_leaves_its_own_entry_and_no_linux_files(self):
        root = self.run_mode(1)
        self.assertEqual(self.reg_query(root, RUN, "Brivak"), ("REG_SZ", EXE + " -runkey"), self.last_output)
        self.assertEqual(self.reg_query(root, EMULATION, "brivak3.exe"), ("REG_DWORD", "0x2af9"))
        self.assertEqual(self.reg_query("HKCU", "Brivak 3.0\\General", "sAppLocation"), ("REG_SZ", EXE))

        root = self.run_mode(2)
        self.assertIsNone(self.reg_query(root, RUN, "Brivak"))
        self.assertEqual(self.reg_query(root, RUN_ONCE, "Brivak"), ("REG_SZ", EXE + " -ro"))
        self.assertEqual(self.reg_query(root, RUN, "BLStart"), ("REG_SZ", "C:\\windows\\system\\\\BStart.exe /r"))

        root = self.run_mode(3)
        for key, name in ((RUN, "Brivak"), (RUN, "BLStart"), (RUN_ONCE, "Brivak")):
            self.assertIsNone(self.reg_query(root, key, name), name)
        if root == "HKLM":
            self.assertTrue(os.path.exists(self.task_file()), self.last_output)
            with open(self.task_file(), "rb") as f:
                definition = f.read()
            text = definition.decode("utf-16") if definition[:2] in (b"\xff\xfe", b"\xfe\xff") else definition.decode()
            # Wine 8 keeps the definition in a form of its own, with the registration and the settings
            # but without the trigger, the principal and the action's command (those are checked in
            # the definition's text by the unit tests).
            for part in ("<Author>Morvane</Author>", "<MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>",
                         "<ExecutionTimeLimit>PT0S</ExecutionTimeLimit>", "<Priority>5</Priority>"):
                self.assertIn(part, text)
        else:
            self.assertIn("EX: No elevated privileges. Can not use Task Scheduler.", self.last_output)

        self.run_mode(0)
        self.assertFalse(os.path.exists(self.task_file()), "mode 0 removes the task")
        for key, name in ((RUN, "Brivak"), (RUN, "BLStart"), (RUN_ONCE, "Brivak")):
            self.assertIsNone(self.reg_query(root, key, name), name)

        # The Linux form's entries are never written on Windows.
        for folder, _, files in os.walk(self.prefix.path):
            for name in ("brivak3.desktop", "brivak3.service"):
                self.assertNotIn(name, files, folder)

    def test_the_saver_search_names_the_scr_files_and_a_lock_starts_the_default_saver(self):
        system = os.path.join(self.prefix.path, "drive_c", "windows", "system32")
        shutil.copy2(os.environ["RECORDSAVER_SCR"], os.path.join(system, "recordsaver.scr"))
        record = os.path.join(system, "recordsaver.log")
        self.addCleanup(lambda: os.path.exists(record) and os.remove(record))
        # The search runs when the list is missing (a lock of another test may have made one).
        listed = os.path.join(self.locker.app_data, "screensavers.dat")
        if os.path.exists(listed):
            os.remove(listed)
        self.prefix.set_values("Brivak 3.0\\ScreenSavers", {
            "defaultSaver": "C:\\windows\\system32\\recordsaver.scr", "loadSaverOnStartup": "1",
            "runSaverOnIdle": "0"})
        self.addCleanup(self.prefix.set_values, "Brivak 3.0\\ScreenSavers", {"loadSaverOnStartup": "0"})
        proc = self.locker.start_locker("-tray")
        self.lock(proc)
        def recorded():
            if not os.path.exists(record):
                return False
            with open(record, "rb") as f:
                return f.read().endswith(b"\n")
        wait_for(recorded, 15, what="the saver's record")
        with open(record, "rb") as f:
            self.assertEqual(f.read(), b"/s\n", "the default saver started once, with /s")
        self.unlock(proc)

        with open(os.path.join(self.locker.app_data, "screensavers.dat"), "rb") as f:
            lines = f.read().decode().split("\r\n")
        self.assertEqual(lines[0], "[ScreenSavers]")
        self.assertEqual(lines[1], "Blank Screen=C:/windows/system32/scrnsave.scr")
        # The description "Recording Screen Saver" with "Screen Saver" taken out (the list file, an INI
        # file, keeps its names without the blank left over).
        self.assertIn("Recording=C:/windows/system32/recordsaver.scr", lines)

    def test_the_blank_screen_covers_the_lock_screen_until_the_pointer_moves(self):
        # An empty defaultSaver is the built-in "Blank Screen"; simple.ini's background is 0x102030.
        self.prefix.set_values("Brivak 3.0\\ScreenSavers", {"defaultSaver": "", "loadSaverOnStartup": "1",
                                                            "runSaverOnIdle": "0"})
        self.addCleanup(self.prefix.set_values, "Brivak 3.0\\ScreenSavers", {"loadSaverOnStartup": "0"})
        self.desktop.run("xdotool", "mousemove", "640", "512")
        proc = self.locker.start_locker("-tray")
        sampler = PixelSampler(self.desktop.display)
        self.addCleanup(sampler.close)
        primary = [(x, y) for x, y in sampler.points if x < 1280]
        self.lock(proc)
        # The saver's own window (not the lock's black start) is what is black, and stays while the
        # pointer rests.
        wait_for(lambda: self.desktop.visible("Blank Screen"), 15, what="the blank saver's window")
        wait_for(lambda: all(sampler.pixel(x, y) == BLACK for x, y in primary), 15,
                 what="the blank saver over the primary monitor")
        self.assertTrue(self.desktop.visible("Blank Screen"))
        self.desktop.run("xdotool", "mousemove", "700", "600")
        wait_for(lambda: not self.desktop.visible("Blank Screen"), 15, what="the blank saver's end")
        wait_for(lambda: any(sampler.pixel(x, y) == 0x102030 for x, y in primary), 15,
                 what="the lock screen again after the pointer moved")
        self.assertIsNone(proc.poll())
        self.unlock(proc)

    def test_the_own_preview_paints_into_the_window_it_is_given(self):
        handle_file = os.path.join(self.locker.bin_dir, "preview-host.txt")
        host = subprocess.Popen(["wine", os.environ["PREVIEWHOST_EXE"], "Z:" + handle_file.replace("/", "\\")],
                                env=self.prefix.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(stop_process, host)
        def host_handle():
            if not os.path.exists(handle_file):
                return ""
            with open(handle_file, encoding="ascii") as f:
                text = f.read()
            return text.strip() if text.endswith("\n") else ""
        wait_for(host_handle, 30, what="the preview host's window")
        handle = host_handle()
        sampler = PixelSampler(self.desktop.display)
        self.addCleanup(sampler.close)
        wait_for(lambda: sampler.pixel(HOST_LEFT + 5, HOST_TOP + 5) == WHITE, 15, what="the host window")

        preview = self.locker.start("/p", handle)
        band = (HOST_LEFT + 5, HOST_TOP + (BAND_TOP + BAND_BOTTOM) // 2)
        wait_for(lambda: sampler.pixel(*band) == BLACK, 15, what="the preview's black band")

        def green_in_text():
            width, _, rgb = self.desktop.screenshot()
            for y in range(HOST_TOP + BAND_TOP, HOST_TOP + BAND_BOTTOM):
                for x in range(HOST_LEFT + TEXT_LEFT, HOST_LEFT + HOST_WIDTH):
                    if rgb[(y * width + x) * 3:(y * width + x) * 3 + 3] == b"\x00\xff\x00":
                        return True
            return False
        wait_for(green_in_text, 15, what="the green \"Brivak 3.0\" in the band")
        self.assertEqual(sampler.pixel(HOST_LEFT + 5, HOST_TOP + BAND_TOP - 5), WHITE, "above the band")
        self.assertEqual(sampler.pixel(HOST_LEFT + 5, HOST_TOP + BAND_BOTTOM + 5), WHITE, "below the band")
        self.assertIsNone(preview.poll(), "the preview runs while its window is there")
        shots = os.environ.get("BRIVAK_SCREENSHOTS")
        if shots:
            self.desktop.save_png(os.path.join(shots, "win-saver-preview.png"))

        # The window goes: the preview ends.
        host.kill()
        host.wait()
        wait_for(lambda: preview.poll() is not None, 15, what="the preview's end with its window")
        self.assertNotIn("Connectivity established", self.locker.output(preview), "no instance was started")


if __name__ == "__main__":
    unittest.main()
