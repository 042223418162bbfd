"""Administration over the Windows lock, with brivak3.exe under Wine on the two-monitor Xorg dummy
desktop: the bar along the lock screen's bottom in the colour of [BrivakBar] color, the lock-screen
menu from the bar's menu button and the Windows key, and the options dialog opened with F2 and the administrator's
password. A colour typed on its BrivakBar page is on the lock the moment OK is pressed and in the
registry after it, not before; a lock ended from outside while the dialog is open closes it as
cancelled, and the program goes on. Run by scripts/test-win64.sh in a network namespace of its own;
BRIVAK3_EXE names the program, BRIVAK_SCREENSHOTS the folder for the pictures."""
import os
import subprocess
import unittest

from desktop import PixelSampler, wait_covered, wait_uncovered
from harness import http_get, query_text, wait_for
from wine_desktop import DummyDesktop, WineLocker, WinePrefix, private_loopback

PASSWORD = "sesame"
# A point of the bar between its buttons and the system panel (primary monitor, 1280x1024).
BAR_POINT = (400, 1024 - 40)
MENU_BUTTON = (50, 1024 - 40)
DEFAULT_BAR = 0x303030  # "$00303030"
BLUE = "$00FF0000"      # $00BBGGRR: blue, never the red of the desktop
# The options dialog, centred on the primary monitor (left, top, width, height), and its page list.
DIALOG = (280, 222, 720, 580)
PAGES = ["General", "Security", "Accounts", "Layouts", "Network", "Away Message", "ScreenSavers", "Logging",
         "Notes", "BrivakBar", "Advanced", "Deployment"]


class WinAdminTest(unittest.TestCase):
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
        self.locker = WineLocker(self.prefix, PASSWORD)
        self.addCleanup(self.locker.close)
        self.prefix.set_values("Brivak 3.0\\BrivakBar", {"color": "$00303030"})
        self.sampler = PixelSampler(self.desktop.display)
        self.addCleanup(self.sampler.close)
        self.shots = os.environ.get("BRIVAK_SCREENSHOTS")

    def shot(self, name):
        if self.shots:
            self.desktop.save_png(os.path.join(self.shots, name))

    def stored_bar_color(self):
        found = subprocess.run(["wine", "reg", "query", "HKCU\\Brivak 3.0\\BrivakBar", "/v", "color"],
                               env=self.prefix.env(), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                               timeout=60, check=True).stdout.decode(errors="replace")
        values = [line.split()[-1] for line in found.splitlines() if line.strip().startswith("color")]
        self.assertEqual(len(values), 1, found)
        return values[0]

    def lock(self):
        proc = self.locker.start_locker("-tray")
        self.desktop.run("xsetroot", "-solid", "red")
        wait_for(lambda: "brivak3-watchdog: running" in self.locker.output(proc), 30, what="the lock's watchdog")
        reply = http_get("/lock?" + query_text(s_username="", s_password=PASSWORD))
        self.assertEqual(reply.status, 200, reply.raw)
        wait_covered(self.desktop)
        return proc

    def settled(self):
        """Waits until two pictures of the dialog's area in a row are the same (a page is drawn one
        control at a time)."""
        last = [None]

        def same():
            width, _, rgb = self.desktop.screenshot()
            area = b"".join(rgb[(y * width + DIALOG[0]) * 3:(y * width + DIALOG[0] + DIALOG[2]) * 3]
                            for y in range(DIALOG[1], DIALOG[1] + DIALOG[3]))
            settled, last[0] = area == last[0], area
            return settled

        wait_for(same, 15, interval=0.2, what="the dialog drawn")

    def unlock(self):
        """The password into the lock's box: the lock ends (a program killed while locked would be
        started again by its watchdog)."""
        self.desktop.type_text(PASSWORD)
        self.desktop.key("Return")
        wait_uncovered(self.desktop, 20)

    def open_options(self):
        """F2 in the lock asks for the administrator's password, then shows the options dialog."""
        self.desktop.key("F2")
        wait_for(lambda: self.desktop.visible("Unlock Brivak"), 15, what="the password prompt of F2")
        self.desktop.type_text(PASSWORD)
        self.desktop.key("Return")
        wait_for(lambda: self.desktop.visible("Options"), 15, what="the options dialog")

    def test_the_bar_and_its_menu_show_on_the_lock(self):
        self.lock()
        wait_for(lambda: self.sampler.pixel(*BAR_POINT) == DEFAULT_BAR, 10, what="the bar in its stored colour")
        self.shot("win-lock-bar.png")
        # The menu opens above its button; Escape closes it and the lock stays.
        before = self.sampler.pixel(MENU_BUTTON[0] + 20, 1024 - 200)
        self.desktop.run("xdotool", "mousemove", str(MENU_BUTTON[0]), str(MENU_BUTTON[1]), "click", "1")
        wait_for(lambda: self.sampler.pixel(MENU_BUTTON[0] + 20, 1024 - 200) != before, 10,
                 what="the menu above the menu button")
        self.shot("win-lock-menu.png")
        self.desktop.key("Escape")
        wait_for(lambda: self.sampler.pixel(MENU_BUTTON[0] + 20, 1024 - 200) == before, 10,
                 what="the menu to close")
        # The Windows key opens it too (the hook swallows the key and tells the lock screen), and
        # closes it again.
        menu_shown = lambda: self.sampler.pixel(MENU_BUTTON[0] + 20, 1024 - 200) != before
        self.desktop.key("super")
        wait_for(menu_shown, 10, what="the menu on the Windows key")
        self.desktop.key("super")
        wait_for(lambda: not menu_shown(), 10, what="the menu closed by the Windows key")
        self.assertTrue(self.desktop.covered(), "the menu leaves the lock up")
        self.unlock()

    def test_the_bar_colour_chosen_in_the_options_is_on_the_lock_at_once_and_stored_after_ok(self):
        proc = self.lock()
        wait_for(lambda: self.sampler.pixel(*BAR_POINT) == DEFAULT_BAR, 10, what="the bar in its stored colour")
        self.open_options()
        # Every page of the list, from the top: one picture each, once the page has been drawn.
        self.desktop.key("Home")
        for page in range(len(PAGES)):
            if page:
                self.desktop.key("Down")
            if self.shots:
                self.settled()
                self.shot(f"win-options-{page:02d}-{PAGES[page].replace(' ', '')}.png")
        # "BrivakBar" by its first letter; Tab to the colour's button, Tab to its text (all selected).
        self.desktop.key("Home", "b", "Tab", "Tab")
        self.desktop.type_text(BLUE)
        self.shot("win-options-brivakbar-blue.png")
        self.assertEqual(self.stored_bar_color(), "$00303030", "nothing is stored before OK")
        self.assertEqual(self.sampler.pixel(*BAR_POINT), DEFAULT_BAR, "nor shown")

        self.desktop.key("Return")  # OK
        wait_for(lambda: not self.desktop.visible("Options"), 15, what="the dialog to close on OK")
        wait_for(lambda: self.sampler.pixel(*BAR_POINT) == 0x0000FF, 5, what="the bar in blue on the lock")
        self.shot("win-lock-bar-blue.png")
        self.assertEqual(self.stored_bar_color(), BLUE)
        self.assertTrue(self.desktop.covered(), "the lock stays up after the options")

        self.unlock()
        self.assertIsNone(proc.poll(), self.locker.output(proc))

    def test_a_lock_ended_while_the_options_are_open_closes_them_as_cancelled(self):
        proc = self.lock()
        self.open_options()
        self.desktop.key("Home", "b", "Tab", "Tab")
        self.desktop.type_text(BLUE)
        reply = http_get("/unlock?" + query_text(s_username="", s_password=PASSWORD))
        self.assertEqual(reply.status, 200, reply.raw)
        wait_for(lambda: not self.desktop.visible("Options"), 15, what="the dialog closed by the lock's end")
        wait_uncovered(self.desktop, 20)
        self.assertIsNone(proc.poll(), "the program goes on in the tray:\n" + self.locker.output(proc))
        self.assertEqual(self.stored_bar_color(), "$00303030", "a cancelled dialog stores nothing")
        # And it locks again, with the bar as stored.
        reply = http_get("/lock?" + query_text(s_username="", s_password=PASSWORD))
        self.assertEqual(reply.status, 200, reply.raw)
        wait_covered(self.desktop)
        wait_for(lambda: self.sampler.pixel(*BAR_POINT) == DEFAULT_BAR, 10, what="the bar on the next lock")
        self.unlock()


if __name__ == "__main__":
    unittest.main()
