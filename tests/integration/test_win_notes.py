"""brivak3.exe's own dialogs under Wine on the two-monitor Xorg dummy desktop: a visitor leaves a
note through the note form on the SLF lock screen (its checks hold the form open), and the user
reads it in the message reader when the lock ends; the away picker shown at the start of a lock
closes by itself after secsBeforeDefaultMsg, and stays once someone types into it; the first-time
dialog stores the master password that then unlocks, and the change-password dialog changes it
after refusing a wrong old password; a remote unlock while a dialog is open (a
message box of its own on top) closes it and ends the lock. Run by scripts/test-win64.sh in a network
namespace of its own; BRIVAK3_EXE names the program, WINDOWTEXT_EXE the reader of the dialogs'
controls, BRIVAK_SCREENSHOTS the folder for the dialogs' pictures."""
import os
import subprocess
import time
import unittest

from desktop import wait_covered, wait_uncovered
from harness import http_get, query_text, sha1_hex, wait_for
from wine_desktop import DummyDesktop, WineLocker, WinePrefix, private_loopback

PASSWORD = "sesame"
MESSAGES = "Brivak 3.0\\Messages"
# simple.ini is drawn for 1280 x 1024, the size of the primary monitor: its "Leave a Message" button.
LEAVE_MESSAGE_BUTTON = (712, 664)
DEFAULT_AWAY = "Gone fishing"


class WinNotesTest(unittest.TestCase):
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
        # The lock is asked for as soon as the program runs: its start-up console would still be up
        # (and take the visitor's click) while the lock comes.
        self.prefix.set_values("Brivak 3.0\\General", {"HideStartupConsole": "1"})
        self.prefix.set_values(MESSAGES, {"askName": "1", "askSubject": "1", "askEmail": "0", "reqName": "1",
                                          "PromptForAwayMsg": "0", "secsBeforeDefaultMsg": "10",
                                          "DefaultAwayMessage": DEFAULT_AWAY})

    # --- helpers ---

    def controls(self, title):
        """The controls of the window titled `title` as (class, enabled, text) rows; [] when it is not shown."""
        done = subprocess.run(["wine", os.environ["WINDOWTEXT_EXE"], title], env=self.prefix.env(), timeout=60,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        if done.returncode != 0:
            return []
        rows = []
        for line in done.stdout.decode("utf-8", "replace").splitlines():
            parts = line.split("\t", 2)
            if len(parts) == 3:
                rows.append((parts[0].lower(), parts[1] == "e", parts[2].replace("\\n", "\n")))
        return rows

    def texts(self, title, cls):
        return [text for c, _, text in self.controls(title) if c == cls]

    def shot(self, name):
        folder = os.environ.get("BRIVAK_SCREENSHOTS")
        if folder:
            self.desktop.save_png(os.path.join(folder, name))

    def wait_shown(self, title, timeout=20):
        wait_for(lambda: self.desktop.visible(title), timeout, what=f"the window {title!r}")

    def wait_gone(self, title, timeout=20):
        wait_for(lambda: not self.desktop.visible(title), timeout, what=f"the window {title!r} to close")

    def lock(self):
        self.locker.start_locker("-tray")
        self.desktop.run("xsetroot", "-solid", "red")
        reply = http_get("/lock?" + query_text(s_username="", s_password=PASSWORD))
        self.assertEqual(reply.status, 200, reply.raw)

    def unlock(self, password=PASSWORD):
        self.desktop.type_text(password)
        self.desktop.key("Return")

    # --- tests ---

    def test_a_note_left_through_the_note_form_is_shown_in_the_reader_at_unlock(self):
        self.lock()
        wait_covered(self.desktop)
        self.desktop.run("xdotool", "mousemove", *map(str, LEAVE_MESSAGE_BUTTON), "click", "1")
        self.wait_shown("Leave a Secure Note")
        # From and Subject asked (two one-line boxes and the message box), no Email panel.
        self.assertEqual(len(self.texts("Leave a Secure Note", "edit")), 3)
        self.assertNotIn("Email me a copy of this note", self.texts("Leave a Secure Note", "button"))

        # The name is required: the form says so and stays open.
        self.desktop.key("alt+l")
        self.wait_shown("Leave a message")
        self.assertIn("You must enter in your name into the From field.", self.texts("Leave a message", "static"))
        self.shot("win-note-required-name.png")
        self.desktop.key("Return")
        self.wait_gone("Leave a message")
        self.assertTrue(self.desktop.visible("Leave a Secure Note"), "the form stays open")

        # The focus went back to From; Enter moves on to Subject, then to the message box.
        self.desktop.type_text("Visitor")
        self.desktop.key("Return")
        self.desktop.type_text("Parcel")
        self.desktop.key("Return")
        self.desktop.type_text("Left at the desk")
        wait_for(lambda: self.texts("Leave a Secure Note", "edit") == ["Visitor", "Parcel", "Left at the desk"], 10,
                 what="the three fields filled in")
        self.shot("win-note-form.png")
        self.desktop.key("alt+l")
        self.wait_gone("Leave a Secure Note")
        self.locker.wait_log("Note left by: Visitor")
        self.assertTrue(self.desktop.covered(), "the lock stays after the note")

        # The unlock opens the reader on the first message; the lock ends when it closes.
        self.unlock()
        self.wait_shown("Messages")
        wait_for(lambda: self.texts("Messages", "listbox") == ["*Message 1"], 10, what="the reader's list")
        shown = self.texts("Messages", "edit")[0].split("\n")
        self.assertEqual(shown[:2], ["From   : Visitor", "Subject: Parcel"])
        self.assertTrue(shown[2].startswith("Time   : ") and len(shown[2]) > len("Time   : "), shown)
        self.assertEqual(shown[3:], ["", "", "Left at the desk"])
        self.shot("win-message-reader.png")
        self.assertTrue(self.desktop.covered(), "the lock waits for the reader")
        self.desktop.key("Escape")
        self.wait_gone("Messages")
        wait_uncovered(self.desktop, 20)

    def test_the_away_picker_closes_by_itself_after_its_seconds_and_stays_when_typed_into(self):
        seconds = 3
        self.prefix.set_values(MESSAGES, {"PromptForAwayMsg": "1", "secsBeforeDefaultMsg": str(seconds)})
        for typed in (False, True):
            with self.subTest(typed=typed):
                self.lock()
                self.wait_shown("Away Message")
                shown = time.monotonic()
                status = [t for t in self.texts("Away Message", "static") if t.startswith("Using default message in ")]
                self.assertEqual(len(status), 1, self.controls("Away Message"))
                self.assertIn(status[0], [f"Using default message in {n} seconds" for n in range(seconds, -1, -1)])
                presets = self.texts("Away Message", "combobox")
                self.assertEqual(len(presets), 1)
                if not typed:
                    self.shot("win-away-picker.png")
                    self.wait_gone("Away Message", seconds + 5)
                    # It closes on the step after the one that showed 0: `seconds` after it opened.
                    self.assertGreaterEqual(time.monotonic() - shown, seconds - 1)
                else:
                    self.desktop.type_text(" soon")  # the text box has the focus: the countdown stops
                    wait_for(lambda: not any(t.startswith("Using default") for t in self.texts("Away Message", "static")),
                             10, what="the status text cleared")
                    # Past the countdown's end (or the picker gone, which fails below).
                    deadline = shown + seconds + 2
                    wait_for(lambda: time.monotonic() > deadline or not self.desktop.visible("Away Message"),
                             seconds + 5, what="the countdown's time to pass")
                    self.assertTrue(self.desktop.visible("Away Message"), "a picker typed into waits for the user")
                    self.desktop.key("alt+o")
                    self.wait_gone("Away Message")
                wait_covered(self.desktop)
                self.unlock()
                wait_uncovered(self.desktop, 20)
                self.locker.close()

    def test_a_remote_unlock_while_a_dialog_is_open_closes_it_and_ends_the_lock(self):
        self.locker.close()
        self.locker = WineLocker(self.prefix, PASSWORD, allowRemoteUnlocking="1")
        # A negative count never runs out: the picker waits for the user.
        self.prefix.set_values(MESSAGES, {"secsBeforeDefaultMsg": "-1"})
        # (the setting of the away prompt, the windows open when the unlock comes)
        cases = [("0", ["Leave a Secure Note", "Leave a message"]), ("1", ["Away Message"])]
        for prompt, titles in cases:
            with self.subTest(windows=titles):
                self.prefix.set_values(MESSAGES, {"PromptForAwayMsg": prompt})
                self.lock()
                if prompt == "0":
                    wait_covered(self.desktop)
                    self.desktop.run("xdotool", "mousemove", *map(str, LEAVE_MESSAGE_BUTTON), "click", "1")
                    self.wait_shown(titles[0])
                    self.desktop.key("alt+l")  # the name is required: the form's warning box opens
                for title in titles:
                    self.wait_shown(title)
                reply = http_get("/unlock?" + query_text(s_username="", s_password=PASSWORD))
                self.assertEqual(reply.reason, "unlocking", reply.raw)
                for title in titles:
                    self.wait_gone(title)
                wait_uncovered(self.desktop, 20)
                self.assertEqual([p.poll() for p in self.locker.procs], [None], "the locker goes back to the tray")
                self.assertNotIn("Note left by: ", self.locker.log_texts())
                self.locker.close()

    def stored_hash(self):
        stored = subprocess.run(["wine", "reg", "query", "HKCU\\Brivak 3.0\\Security", "/v", "passwordHash"],
                                env=self.prefix.env(), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=60)
        return stored.stdout.decode("utf-8", "replace").lower()

    def test_the_change_password_dialog_refuses_a_wrong_old_password_then_changes_it(self):
        # simple.ini with the change-password button below the box.
        with open(os.path.join(os.path.dirname(os.environ["BRIVAK3_EXE"]), "layouts", "slf", "simple.ini"),
                  encoding="utf-8") as f:
            layout = f.read()
        layout += ("\n[CHANGEPASSWORDBUTTON2]\nleft=480\ntop=700\nwidth=135\nheight=28\n"
                   "caption=Change Password\n")
        with open(os.path.join(self.locker.bin_dir, "withchange.ini"), "w", encoding="utf-8") as f:
            f.write(layout)
        self.prefix.set_values("Brivak 3.0\\General", {"LayoutFile": "C:\\brivak\\withchange.ini"})
        title = "Change Brivak Password"
        self.lock()
        wait_covered(self.desktop)
        self.desktop.run("xdotool", "mousemove", "547", "714", "click", "1")
        self.wait_shown(title)
        ok = [enabled for c, enabled, text in self.controls(title) if c == "button" and text == "&OK"]
        self.assertEqual(ok, [False], "submitted by Enter only")
        self.shot("win-change-password.png")

        # Enter moves from box to box; in the last one it submits.
        for typed in ("nope", "newpass", "newpass"):
            self.desktop.type_text(typed)
            self.desktop.key("Return")
        self.wait_shown("Error")
        self.assertIn("Your old password is incorrect.", self.texts("Error", "static"))
        self.desktop.key("Return")
        self.wait_gone("Error")
        # The boxes were cleared and the old one has the focus again.
        wait_for(lambda: [t for c, _, t in self.controls(title) if c == "edit"] == ["", "", ""], 10,
                 what="the three boxes cleared")
        for typed in (PASSWORD, "newpass", "newpass"):
            self.desktop.type_text(typed)
            self.desktop.key("Return")
        self.wait_shown("Password Changed")
        self.assertIn("Password successfully changed.", self.texts("Password Changed", "static"))
        self.desktop.key("Return")
        self.wait_gone(title)
        wait_for(lambda: sha1_hex("newpass") in self.stored_hash(), 10, what="the new hash in the registry")
        self.assertTrue(self.desktop.covered(), "the lock stays")
        self.unlock(PASSWORD)
        self.locker.wait_log("Bad Password entered to exit Brivak: ")
        self.unlock("newpass")
        wait_uncovered(self.desktop, 20)

    def test_the_first_time_dialog_stores_the_master_password_that_then_unlocks(self):
        self.prefix.set_values("Brivak 3.0\\Security", {"passwordHash": ""})
        self.addCleanup(self.prefix.set_values, "Brivak 3.0\\Security", {"passwordHash": sha1_hex(PASSWORD)})
        self.locker.start()  # a start without "-tray" locks at once
        title = "Brivak Master Password"
        self.wait_shown(title, 60)
        # No lock covers the screen yet and the X server has no window manager: the keys go to the
        # window under the pointer, which is put on the dialog (centred on the primary monitor).
        self.desktop.run("xdotool", "mousemove", "640", "512")
        # Two characters are too few: Enter does not move on, and OK stays disabled.
        self.desktop.type_text("ab")
        self.desktop.key("Return", "Tab")
        self.desktop.type_text("ab")
        ok = lambda: [enabled for c, enabled, text in self.controls(title) if c == "button" and text == "&OK"]
        wait_for(lambda: [t for c, _, t in self.controls(title) if c == "edit"] == ["ab", "ab"], 10,
                 what="both boxes filled")
        self.assertEqual(ok(), [False])
        self.shot("win-first-time.png")
        self.desktop.key("ctrl+a", "BackSpace", "shift+Tab", "ctrl+a", "BackSpace")
        self.desktop.type_text("opensesame")
        self.desktop.key("Tab")
        self.desktop.type_text("opensesame")
        wait_for(lambda: ok() == [True], 10, what="OK enabled")
        self.desktop.key("Return")
        self.wait_gone(title)
        self.assertIn(sha1_hex("opensesame"), self.stored_hash())
        wait_covered(self.desktop)
        self.unlock("opensesame")
        wait_uncovered(self.desktop, 20)


if __name__ == "__main__":
    unittest.main()
