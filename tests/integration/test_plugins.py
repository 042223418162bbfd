"""Layout plug-ins of the real brivak3 on the private two-monitor desktop: the PLUGIN sections of an
SLF layout start the files of the program's Plugins folder with "BRIVAK_START_PLUGIN" and the
section's rectangle, each number an argument of its own, with the lock window's X id in
BRIVAK_LOCK_WINDOW; the end of the lock runs each with "BRIVAK_STOP_PLUGIN"; a plug-in that ignores
its stop request is ended (with its child) 3 s later; a name that leaves the folder starts nothing
and shows the error box."""
import os
import shutil
import unittest

from harness import wait_for
from locked_desktop import LockedDesktopTest, locker_settings

PASSWORD = "Plugin pass 3"
FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "plugin_fixture.sh")
LAYOUT = """[Layout]
Title=Plug-ins
[EXITPASSWORDBOX]
left=100
top=100
[EXITOKBUTTON2]
left=320
top=100
[PLUGIN1]
filename=recorder
left=10
top=200
width=300
height=150
[PLUGIN2]
filename=stubborn
left=400
top=200
width=120
height=80
[PLUGIN3]
filename=../recorder
left=600
top=200
width=100
height=100
"""


def build_dir():
    return os.environ.get("BRIVAK_BUILD_DIR") or os.path.dirname(os.environ["BRIVAK3"])


def gone(pid):
    """True when the process no longer runs (a zombie counts as gone)."""
    try:
        with open(f"/proc/{pid}/stat", encoding="utf-8") as f:
            return ") Z" in f.read()
    except (FileNotFoundError, ProcessLookupError):  # gone between the open and the read
        return True


class PluginTest(LockedDesktopTest):
    def setUp(self):
        super().setUp()
        slf = os.path.join(self.box.app_data, "layouts", "slf")
        os.makedirs(slf)
        self.layout = os.path.join(slf, "plugins.ini")
        with open(self.layout, "w", encoding="utf-8") as f:
            f.write(LAYOUT)
        self.folder = os.path.join(self.box.bin_dir, "Plugins")
        os.makedirs(self.folder)
        for name in ("recorder", "stubborn"):
            shutil.copy2(FIXTURE, os.path.join(self.folder, name))
        # What "../recorder" would name, outside the plug-in folder.
        shutil.copy2(FIXTURE, os.path.join(self.box.bin_dir, "recorder"))
        self.box.write_registry(locker_settings(PASSWORD, General={"LayoutMode": "0", "LayoutFile": self.layout}))
        self.sampler = self.pixel_sampler()

    def calls(self, folder=None):
        """The fixture's records: [name, argument count, arguments, window]."""
        try:
            with open(os.path.join(folder or self.folder, "calls.txt"), encoding="utf-8") as f:
                return [line.rstrip("\n").split("|") for line in f]
        except FileNotFoundError:
            return []

    def pid(self, name, kind="pid"):
        with open(os.path.join(self.folder, f"{name}.{kind}"), encoding="utf-8") as f:
            return int(f.read())

    def test_plugins_start_with_their_rectangle_and_the_lock_window_and_are_stopped_at_the_unlock(self):
        proc = self.box.start_locker()
        wait_for(self.sampler.all_covered, 30, what="the lock")
        starts = wait_for(lambda: len(self.calls()) >= 2 and self.calls(), 15, what="the plug-ins' starts")
        # The two programs run side by side: their records may come in either order.
        self.assertEqual(sorted(c[:3] for c in starts), [["recorder", "5", "BRIVAK_START_PLUGIN 10 200 300 150"],
                                                   ["stubborn", "5", "BRIVAK_START_PLUGIN 400 200 120 80"]])
        # The variable names the lock screen's own window: mapped, on the primary monitor, whole.
        window = starts[0][3]
        self.assertTrue(window.isdigit(), window)
        self.assertEqual(starts[1][3], window)
        info = self.desktop.run("xwininfo", "-id", window).stdout.decode()
        self.assertIn("Map State: IsViewable", info)
        self.assertIn("Width: 1280", info)
        self.assertIn("Height: 1024", info)

        # The name that leaves the folder started nothing; the lock says why and shows the error box.
        self.box.wait_output(proc, "Plug-in " + self.folder + "/../recorder not started")
        self.assertEqual(self.calls(self.box.bin_dir), [])
        self.assertEqual(self.desktop.monitor_red(), [0, 0])
        self.desktop.save_png(os.path.join(build_dir(), "screenshots", "plugins.png"))

        pids = {name: (self.pid(name), self.pid(name, "child")) for name in ("recorder", "stubborn")}
        self.assertFalse(any(gone(p) for pair in pids.values() for p in pair))

        self.desktop.type_text(PASSWORD)
        self.desktop.key("Return")
        wait_for(self.sampler.all_desktop, 15, what="the unlock")
        stops = wait_for(lambda: len(self.calls()) >= 4 and self.calls()[2:], 15, what="the stop requests")
        self.assertEqual(sorted(c[:3] for c in stops), [["recorder", "1", "BRIVAK_STOP_PLUGIN"],
                                                        ["stubborn", "1", "BRIVAK_STOP_PLUGIN"]])
        self.assertEqual({c[3] for c in stops}, {window})
        # The recorder ended on its request; the stubborn one and its child are ended after 3 s.
        wait_for(lambda: all(gone(p) for p in pids["recorder"]), 10, what="the recorder to end")
        self.box.wait_output(proc, "Plug-in " + self.folder + "/stubborn still ran 3 s after its stop request: ended.")
        wait_for(lambda: all(gone(p) for p in pids["stubborn"]), 10, what="the stubborn plug-in to be ended")
        self.assertIsNone(proc.poll(), "the locker goes on in the tray")


if __name__ == "__main__":
    unittest.main()
