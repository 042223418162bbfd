"""The living lock screen with the real brivak3 on the private two-monitor Xvfb: the bar along the
bottom of the primary monitor in its colour, a remote note filed while locked and shown in the
reader when the lock ends, the away-message picker that gives up by itself, and a note left
through the note form."""
import os
import shutil
import unittest

from desktop import MONITORS, Desktop, Xvfb, wait_covered, wait_uncovered
from harness import Sandbox, http_get, query_text, stop_process, wait_for
from locked_desktop import ALREADY_GRABBED, SOURCE_LAYOUTS, LockedDesktopTest, locker_settings
from system_bus import PrivateBus

PASSWORD = "Open sesame 1"
# Where the shipped simple.ini puts the "Leave a Message" button (its centre).
LEAVE_MESSAGE_BUTTON = (712, 664)


def build_dir():
    return os.environ.get("BRIVAK_BUILD_DIR") or os.path.dirname(os.environ["BRIVAK3"])


class LivingLockTest(LockedDesktopTest):
    def registry(self, **messages):
        self.box.write_registry(locker_settings(PASSWORD, Logging={"LogBrivakStart": "1", "LogBrivakExit": "1"},
                                                Messages=messages))

    def start_locked(self):
        self.proc = self.box.start_locker()
        try:
            wait_covered(self.desktop, timeout=30)
        except AssertionError:
            raise AssertionError("not covered; locker output:\n" + self.box.output(self.proc))
        wait_for(lambda: self.desktop.keyboard_grab_status() == ALREADY_GRABBED, 10, what="the keyboard grab")

    def window_exists(self, title):
        found = self.desktop.run("xdotool", "search", "--onlyvisible", "--name", "^" + title + "$", check=False)
        return found.returncode == 0 and found.stdout.strip() != b""

    def pixel(self, shot, x, y):
        width, _, rgb = shot
        i = (y * width + x) * 3
        return tuple(rgb[i:i + 3])

    def test_the_bar_runs_along_the_bottom_of_the_primary_monitor_in_its_colour(self):
        self.registry()
        self.start_locked()
        wait_for(lambda: "Brivak Ready" in self.box.output(self.proc) or
                 "Drawing the screen..." in self.box.output(self.proc), 10, what="the end of the start-up")
        _, left, top, width, height = MONITORS[0]
        bar = (48, 48, 48)  # $00303030
        # Below the notebook and left of the panel: nothing but the bar's own colour.
        wait_for(lambda: self.pixel(self.desktop.screenshot(), left + 700, top + height - 3) == bar, 10,
                 what="the bar's colour at the bottom of the primary monitor")
        shot = self.desktop.screenshot()
        self.assertEqual(self.pixel(shot, left + 700, top + height - 84), bar, "85 pixels high")
        self.assertNotEqual(self.pixel(shot, left + 700, top + height - 90), bar, "and no higher")
        _, r_left, r_top, r_width, r_height = MONITORS[1]
        self.assertEqual(self.pixel(shot, r_left + 700, r_top + r_height - 3), (0, 0, 0),
                         "the other monitor is only covered")
        self.desktop.save_png(os.path.join(build_dir(), "screenshots", "living_lock.png"))

    def test_a_remote_note_sent_while_locked_waits_in_the_reader_at_the_unlock(self):
        self.registry()
        self.start_locked()
        reply = http_get("/remotemessage?" + query_text(s_username="", s_password=PASSWORD, mfrom="Admin",
                                                          msubject="Printer", mbody="Paper is in the cupboard",
                                                          memail="admin@example.org"))
        self.assertIn("leaving msg...", reply.body)
        self.box.wait_output(self.proc, "You received a message from remote address.")
        self.desktop.type_text(PASSWORD)
        self.desktop.key("Return")
        wait_for(lambda: self.window_exists("Messages"), 15, what="the message reader at the unlock")
        self.assertEqual(self.desktop.monitor_red(), [0, 0], "the reader shows while the screens stay covered")
        self.assertTrue(self.window_exists("Messages"), "the unlock waits for the reader to close")
        self.assertNotIn("Closing window...", self.box.output(self.proc))
        self.desktop.key("Escape")
        wait_uncovered(self.desktop)
        self.box.wait_log("Brivak Shutdown")
        self.assertIsNone(self.proc.poll())

    def test_the_away_message_picker_gives_up_by_itself_and_the_lock_holds(self):
        self.registry(PromptForAwayMsg="1", secsBeforeDefaultMsg="2")
        self.proc = self.box.start_locker()
        wait_for(lambda: self.window_exists("Away Message"), 30, what="the away-message picker")
        self.assertEqual(self.desktop.monitor_red(), [0, 0], "the picker waits above covered monitors")
        self.assertEqual(self.desktop.keyboard_grab_status(), ALREADY_GRABBED, "and with the input held")
        wait_for(lambda: not self.window_exists("Away Message"), 4, what="the picker to close by itself")
        self.assertTrue(self.desktop.covered(), "the lock holds")
        self.assertEqual(self.desktop.keyboard_grab_status(), ALREADY_GRABBED)
        self.assertIn("Prompting for Away Message..", self.box.output(self.proc))
        self.desktop.type_text(PASSWORD)
        self.desktop.key("Return")
        wait_uncovered(self.desktop)

    def test_a_note_left_through_the_note_form_is_counted(self):
        self.registry(askName="1")
        self.start_locked()
        x, y = LEAVE_MESSAGE_BUTTON
        self.desktop.run("xdotool", "mousemove", str(x), str(y), "click", "1")
        wait_for(lambda: self.window_exists("Leave a Secure Note"), 10, what="the note form")
        # Keys typed before the form has the input focus would go to the lock screen.
        wait_for(lambda: self.desktop.focused_window_name() == "Leave a Secure Note", 10,
                 what="the note form to have the keyboard")
        self.desktop.type_text("Visitor")
        self.desktop.key("Tab", "Tab", "Tab")  # the e-mail panel is hidden: on to the message box
        self.desktop.type_text("Came by at noon")
        self.desktop.key("alt+l")  # "&Leave Note"
        self.box.wait_log("Note left by: Visitor")
        wait_for(lambda: not self.window_exists("Leave a Secure Note"), 10, what="the note form to close")
        # The count goes to the reader at the end: the note is there.
        self.desktop.type_text(PASSWORD)
        self.desktop.key("Return")
        wait_for(lambda: self.window_exists("Messages"), 15, what="the reader with the note")
        self.desktop.key("Escape")
        wait_uncovered(self.desktop)

    def test_the_bars_mini_browser_shows_its_page_and_its_links_post_their_commands(self):
        # The bar's page in the data folder: green, one link to the note form over its left part.
        os.makedirs(self.box.app_data, exist_ok=True)
        with open(os.path.join(self.box.app_data, "minibrowser.html"), "w", encoding="utf-8") as f:
            f.write('<html><body style="margin:0;background:rgb(0,128,0)">'
                    '<a href="http://127.0.0.1:8777/leavemessage" style="display:block;width:300px;height:60px">'
                    'Leave a message</a><a href="https://example.org/">elsewhere</a></body></html>')
        self.registry()
        self.start_locked()
        _, left, top, width, height = MONITORS[0]
        page_left, page_top = left + 148, top + height - 85 + 6  # the notebook in the bar
        wait_for(lambda: self.pixel(self.desktop.screenshot(), page_left + 400, page_top + 30) == (0, 128, 0), 60,
                 what="the mini-browser's page in the bar")
        self.desktop.save_png(os.path.join(build_dir(), "screenshots", "mini_browser.png"))
        self.desktop.run("xdotool", "mousemove", str(page_left + 40), str(page_top + 20), "click", "1")
        wait_for(lambda: self.window_exists("Leave a Secure Note"), 15, what="the note form from the bar's link")
        self.assertIn("Request to leave message from HTML page", self.box.output(self.proc))
        wait_for(lambda: self.desktop.focused_window_name() == "Leave a Secure Note", 15,
                 what="the note form to have the keys")
        self.desktop.key("Escape")
        wait_for(lambda: not self.window_exists("Leave a Secure Note"), 10, what="the note form to close")
        self.assertEqual(self.desktop.monitor_red(), [0, 0], "the lock holds")
        self.desktop.type_text(PASSWORD)
        self.desktop.key("Return")
        wait_uncovered(self.desktop)

    def test_a_remote_note_sent_while_unlocked_is_a_desktop_notification_without_a_tray(self):
        # No tray host runs on this desktop: the note goes to the session's notification server.
        bus = PrivateBus(os.path.join(self.box.root, "bus"), "session").start()
        self.addCleanup(bus.stop)
        bus.start_template("notification_daemon", "org.freedesktop.Notifications")
        self.box.extra_env.update(bus.env())
        self.registry()
        self.proc = self.box.start_locker("-tray")
        reply = http_get("/remotemessage?" + query_text(s_username="", s_password=PASSWORD, mfrom="Admin",
                                                          msubject="Printer", mbody="Paper is <b>here</b>",
                                                          memail=""))
        self.assertIn("leaving msg...", reply.body)

        def notified():
            calls = bus.method_calls("org.freedesktop.Notifications", "/org/freedesktop/Notifications")
            return [args for _, method, args in calls if method == "Notify"]
        wait_for(lambda: notified(), 15, what="the desktop notification")
        args = notified()[0]
        self.assertEqual(args[0], "Brivak")
        self.assertEqual(args[3], "Message from Admin")
        self.assertIn("RE: Printer", args[4])
        self.assertIn("Paper is &lt;b&gt;here&lt;/b&gt;", args[4], "the sender's words are not markup")
        self.assertEqual(args[7], 60000)

    def test_query_reports_the_processor_load(self):
        self.registry()
        self.start_locked()
        reply = http_get("/query?" + query_text(s_username="", s_password=PASSWORD))
        body = reply.body
        self.assertIn("<cpu>", body)
        cpu = int(body.split("<cpu>")[1].split("</cpu>")[0])
        self.assertTrue(0 <= cpu <= 100, body)
        self.desktop.type_text(PASSWORD)
        self.desktop.key("Return")
        wait_uncovered(self.desktop)


class OneMonitorDesktop(Desktop):
    """A desktop of one monitor of `width` x `height` (the screen itself), with the red root."""

    def __init__(self, width, height):
        Xvfb.__init__(self, width, height)

    def start(self, timeout=20.0):
        Xvfb.start(self, timeout)
        self.run("xsetroot", "-solid", "red")
        return self


class ShippedLayoutSizesTest(unittest.TestCase):
    """The shipped SLF layout on the two screen sizes it is made for: the whole screen covered, the
    layout's content centred across the screen and above the bar, the bar at the bottom."""

    PANEL = (16, 32, 48)  # the layout's BackGround $00302010
    BAR = (48, 48, 48)

    def content_box(self, shot, bar_height=85):
        """The bounding box of what is drawn on the panel above the bar: (left, top, right, bottom)."""
        width, height, rgb = shot
        panel = bytes(self.PANEL)
        left, top, right, bottom = width, height, -1, -1
        for y in range(0, height - bar_height):
            row = rgb[y * width * 3:(y + 1) * width * 3]
            if row == panel * width:
                continue
            xs = [x for x in range(width) if row[x * 3:x * 3 + 3] != panel]
            left, right = min(left, xs[0]), max(right, xs[-1])
            top, bottom = min(top, y), max(bottom, y)
        return left, top, right, bottom

    def check_size(self, width, height):
        desktop = OneMonitorDesktop(width, height).start()
        self.addCleanup(desktop.stop)
        box = Sandbox(display=desktop.display)
        self.addCleanup(box.close)
        shutil.copytree(SOURCE_LAYOUTS, os.path.join(box.bin_dir, "layouts"))
        box.write_registry(locker_settings(PASSWORD))
        proc = box.start_locker()
        wait_for(lambda: desktop.red_pixels() == 0, 30, what=f"the {width}x{height} screen covered")
        wait_for(lambda: "Drawing the screen..." in box.output(proc), 10, what="the end of the start-up")
        # The analog clock's second hand moves: the box is taken once its face is drawn.
        wait_for(lambda: self.content_box(desktop.screenshot())[1] < height, 10, what="the layout drawn")
        shot = desktop.screenshot()
        desktop.save_png(os.path.join(build_dir(), "screenshots", f"simple_{width}x{height}.png"))
        left, top, right, bottom = self.content_box(shot)
        self.assertLessEqual(abs((left + right) - width), 24, f"centred across: {left}..{right} of {width}")
        above_bar = height - 85
        self.assertLessEqual(abs((top + bottom) - above_bar), 0.25 * above_bar,
                             f"centred above the bar: {top}..{bottom} of {above_bar}")
        wait_for(lambda: desktop.screenshot()[2][((height - 3) * width + width // 2) * 3:][:3] == bytes(self.BAR), 10,
                 what="the bar below")
        desktop.run("xdotool", "type", "--delay", "20", PASSWORD, check=False)
        desktop.run("xdotool", "key", "Return", check=False)
        wait_for(lambda: desktop.uncovered(), 20, what="the unlock")
        self.assertTrue(stop_process(proc))

    def test_at_1280x1024(self):
        self.check_size(1280, 1024)

    def test_at_1920x1080(self):
        self.check_size(1920, 1080)


if __name__ == "__main__":
    unittest.main()
