"""brivak3.exe's notification-area icon and console under Wine on the two-monitor Xorg dummy desktop:
the console window holds the start-up lines of the tray console; the icon's menu (opened as the
shell opens it, through TRAYCLICK_EXE) shows its items, and its default item "Launch Brivak" locks,
as a double-click on the icon does; "Show Console" brings the console back; "Exit Brivak" asks for
the password when RequirePasswordToExit is set, and only the right one ends the program. Run by
scripts/test-win64.sh in a network namespace of its own; BRIVAK3_EXE names the program,
BRIVAK_SCREENSHOTS the folder for the pictures of the menu and the console."""
import os
import subprocess
import unittest

from desktop import wait_covered
from harness import wait_for
from wine_desktop import DummyDesktop, WineLocker, WinePrefix, private_loopback

PASSWORD = "sesame"
TRAY_CLASS = "TBrivakTray"
CONSOLE_CLASS = "TBrivakConsole"
CONSOLE_TITLE = "Brivak 3 Console"
# Where the pointer stands when the menu opens: the menu's top left corner.
POINTER = (200, 200)
MENU_AREA = (POINTER[0] + 4, POINTER[1] + 4, 60, 30)  # inside the menu's first item


class WinTrayTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        private_loopback()
        cls.desktop = DummyDesktop().start()
        cls.prefix = WinePrefix(cls.desktop.display)

    @classmethod
    def tearDownClass(cls):
        cls.prefix.close()
        cls.desktop.stop()

    def setUp(self):
        self.start()

    def start(self, **security):
        """The locker in the tray, with `security` values in its registry (the prefix keeps them)."""
        security.setdefault("RequirePasswordToExit", "0")
        if getattr(self, "locker", None):
            self.locker.close()
        self.locker = WineLocker(self.prefix, PASSWORD, **security)
        self.addCleanup(self.locker.close)
        self.proc = self.locker.start_locker("-tray")
        self.desktop.run("xsetroot", "-solid", "red")
        # The start-up ends in the tray: the console it showed is hidden again.
        wait_for(lambda: not self.desktop.visible(CONSOLE_TITLE), 20, what="the start-up console hidden")

    def trayclick(self, *args):
        return subprocess.run(["wine", os.environ["TRAYCLICK_EXE"], *args], env=self.prefix.env(), timeout=60,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)

    def console_text(self):
        result = self.trayclick("text", CONSOLE_CLASS)
        return result.stdout.decode("utf-8", "replace") if result.returncode == 0 else ""

    def console_lines(self):
        """The console's lines without their "[time] " stamps."""
        return [line.split("] ", 1)[1] if line.startswith("[") and "] " in line else line
                for line in self.console_text().split("\r\n")]

    def console_painted(self):
        """Whether the visible console window shows text (dark pixels on its light text area)."""
        [window] = self.desktop.visible(CONSOLE_TITLE)
        geometry = dict(line.split("=", 1) for line in self.desktop.run(
            "xdotool", "getwindowgeometry", "--shell", str(window)).stdout.decode().split())
        left, top, width, height = (int(geometry[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
        screen_width, _, rgb = self.desktop.screenshot()
        dark = 0
        for y in range(top + 40, top + height - 20):  # below the strip, above the scroll bar
            row = rgb[(y * screen_width + left) * 3:(y * screen_width + left + width) * 3]
            dark += sum(1 for i in range(0, len(row), 3) if max(row[i:i + 3]) < 64)
        return dark > 200

    def open_menu(self):
        self.desktop.run("xdotool", "mousemove", str(POINTER[0]), str(POINTER[1]))
        self.assertEqual(self.trayclick("menu", TRAY_CLASS).returncode, 0, "the icon's window is there")
        wait_for(lambda: self.desktop.red_pixels(rect=MENU_AREA) == 0, 20, what="the menu at the pointer")

    def save(self, name):
        shots = os.environ.get("BRIVAK_SCREENSHOTS")
        if shots:
            self.desktop.save_png(os.path.join(shots, name))

    def unlock(self):
        self.desktop.type_text(PASSWORD)
        self.desktop.key("Return")
        wait_for(lambda: self.desktop.red_pixels() > 0, 20, what="the desktop showing again")

    def test_the_console_holds_the_start_up_lines(self):
        lines = wait_for(lambda: "Connectivity established" in self.console_lines() and self.console_lines(), 20,
                         what="the console's text")
        for line in ("Starting Brivak 3.1 (3.1.0.0)", "Command line parameters: -tray", "Setting directories...",
                     "Creating user list...", "Testing connectivity...", "Connectivity established"):
            self.assertIn(line, lines)
        self.assertLess(lines.index("Setting directories..."), lines.index("Connectivity established"))
        # What is said later reaches the window too: a lock and its end write their lines.
        self.trayclick("open", TRAY_CLASS)
        wait_covered(self.desktop, 30)
        self.unlock()
        wait_for(lambda: "Launching lock screen..." in self.console_lines(), 10,
                 what="the lock's lines in the console")

    def test_the_menus_default_item_launch_brivak_locks(self):
        self.open_menu()
        self.save("win-tray-menu.png")
        self.assertIsNone(self.proc.poll())
        self.desktop.key("Down")  # the first item, "Launch Brivak"
        self.desktop.key("Return")
        wait_covered(self.desktop, 30)
        wait_for(lambda: any(t.startswith("Brivak 3.1 started by ") and t.endswith(" (System Tray)")
                             for t in self.locker.log_texts()), 10, what="the start line naming the tray")
        self.unlock()

    def test_show_console_brings_the_console_back(self):
        self.open_menu()
        # Up from nothing chooses the last item, "Exit Brivak"; the submenus are walked with the keys.
        for key in ("Up", "Up", "Up", "Right", "Return"):  # Exit, Help, Quality Control > Show Console
            self.desktop.key(key)
        wait_for(lambda: self.desktop.visible(CONSOLE_TITLE), 20, what="the console window")
        wait_for(self.console_painted, 10, what="the console's text drawn")
        self.save("win-tray-console.png")
        self.assertIn("Connectivity established", self.console_lines())
        self.assertIsNone(self.proc.poll(), "the program runs on")


    def exit_from_menu(self):
        """Clicks the menu's last item, "Exit Brivak", found from the menu's lower edge."""
        self.open_menu()
        x = POINTER[0] + 30
        width, height, rgb = self.desktop.screenshot()
        y = POINTER[1] + 4
        while y < height and rgb[(y * width + x) * 3:(y * width + x) * 3 + 3] != bytes((255, 0, 0)):
            y += 1
        self.desktop.run("xdotool", "mousemove", str(x), str(y - 10), "click", "1")

    def focus_prompt(self):
        """The keyboard to the password prompt, as a window manager gives it to a new dialog (this
        desktop has none; Wine gives the focus itself only to windows without a caption)."""
        [prompt] = wait_for(lambda: self.desktop.visible("Unlock Brivak"), 20, what="the password prompt")
        self.desktop.run("xdotool", "windowfocus", "--sync", str(prompt))

    def test_options_open_behind_the_administrators_password(self):
        self.open_menu()
        self.desktop.key("Down")  # "Launch Brivak"
        self.desktop.key("Down")  # "Options"
        self.desktop.key("Return")
        self.focus_prompt()
        self.desktop.type_text(PASSWORD)
        self.desktop.key("Return")
        [dialog] = wait_for(lambda: self.desktop.visible("Options"), 20, what="the options dialog")
        self.save("win-tray-options.png")
        self.desktop.run("xdotool", "windowfocus", "--sync", str(dialog))
        self.desktop.key("Escape")  # Cancel: nothing is stored
        wait_for(lambda: not self.desktop.visible("Options"), 10, what="the options dialog closed")
        self.assertIsNone(self.proc.poll(), "the program runs on")

    def test_exit_asks_the_password_when_the_settings_say_so(self):
        self.start(RequirePasswordToExit="1")
        self.exit_from_menu()
        self.focus_prompt()
        self.desktop.type_text("wrong1")
        self.desktop.key("Return")
        [refusal] = wait_for(lambda: self.desktop.visible("Error"), 10, what="the refusal")
        self.desktop.run("xdotool", "windowfocus", "--sync", str(refusal))
        self.desktop.key("Return")
        wait_for(lambda: not self.desktop.visible("Error"), 10, what="the refusal closed")
        self.focus_prompt()
        self.desktop.key("Escape")
        wait_for(lambda: not self.desktop.visible("Unlock Brivak"), 10, what="the prompt cancelled")
        self.assertIsNone(self.proc.poll(), "a refused or cancelled prompt keeps the program")

        self.exit_from_menu()
        self.focus_prompt()
        self.desktop.type_text(PASSWORD)
        self.desktop.key("Return")
        self.assertEqual(self.proc.wait(timeout=30), 0, self.locker.output(self.proc))

    def test_without_the_setting_exit_ends_the_program_at_once(self):
        self.exit_from_menu()
        self.assertEqual(self.proc.wait(timeout=30), 0, self.locker.output(self.proc))
        self.assertFalse(self.desktop.visible("Unlock Brivak"))


if __name__ == "__main__":
    unittest.main()
