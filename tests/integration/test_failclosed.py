"""The lock fails closed: brivak3 killed with SIGKILL while locked never shows the desktop (its
watchdog's black covers lie beneath the lock screen), the watchdog holds the input and starts
brivak3 again, and the new lock unlocks with the password. A lock that ended normally never
triggers the watchdog, and a stop request ("/r"), a termination signal or the end of the session
while locked is a hand-over to the next start. The watchdog serves brivak3 only. A lock counts as
locked once it holds the keyboard and the pointer, and a command right behind a lock request waits
for the lock. Runs on the private two-monitor Xvfb with a red root window."""
import os
import signal
import socket
import statistics
import struct
import time
import unittest

from desktop import MONITORS, ForeignWindow, XProbe, exposure, wait_covered, wait_uncovered
from harness import EVENT_PORT, LOOPBACK, http_get, query_text, wait_for
from locked_desktop import ALREADY_GRABBED, LockedDesktopTest, locker_settings

PASSWORD = "Open sesame 1"
GREEN = 0x00FF00
# The bar that must hold; the goal is none at all.
MAX_EXPOSURE_S = 0.200


class FailClosedTest(LockedDesktopTest):
    def setUp(self):
        super().setUp()
        self.assertTrue(os.path.exists(self.box.watchdog_exe), "brivak3-watchdog is built beside brivak3")
        self.box.write_registry(locker_settings(PASSWORD, Logging={"LogBrivakStart": "1", "LogBrivakExit": "1"}))
        self.sampler = self.pixel_sampler(per_axis=3)

    def output(self):
        return self.box.output(self.box.procs[0])

    def start_locked(self):
        proc = self.box.start_locker()
        wait_covered(self.desktop, timeout=30)
        wait_for(lambda: "brivak3-watchdog: lock begins, screens covered" in self.output(), 10,
                 what="the watchdog's covers beneath the lock")
        wait_for(lambda: self.desktop.keyboard_grab_status() == ALREADY_GRABBED, 10, what="the lock's grab")
        return proc

    def lockers(self, but=()):
        return [pid for pid in self.box.programs(self.box.exe) if pid not in but]

    def sample_for(self, seconds):
        samples = []
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            samples.append((time.monotonic(), self.sampler.red_samples()))
        return samples

    def credentials(self):
        return query_text(s_username="", s_password=PASSWORD)

    def status(self):
        body = http_get("/query?" + self.credentials()).body
        return body.split("<status>", 1)[1].split("</status>", 1)[0] if "<status>" in body else body

    def send_instance_message(self, message, w_param=0, l_param=0):
        """One message of the instance protocol on the running instance's socket; True once acknowledged."""
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as sock:
            sock.settimeout(5)
            sock.connect(os.path.join(self.box.app_data, "brivak3.sock"))
            sock.sendall(struct.pack("<III", message, w_param, l_param))
            return sock.recv(1) != b""

    def hand_over_then_lock_again(self, locked, stop, what):
        """`stop` ends the locked instance `locked`; the screens stay covered and the input held
        until the next start (-tray, as the update script starts it) locks again. Returns it."""
        handovers = self.output().count("brivak3-watchdog: hand-over while locked")
        stop()
        samples = self.sample_for(0.3)
        locked.wait(timeout=10)
        samples += self.sample_for(0.3)
        self.assertEqual(exposure(samples), 0.0, f"the screens stay covered after {what}")
        self.assertEqual(self.output().count("brivak3-watchdog: hand-over while locked"), handovers + 1, what)
        self.assertEqual(self.desktop.keyboard_grab_status(), ALREADY_GRABBED, "the watchdog holds the input")
        taken = self.output().count("input handed over")
        following = self.box.start_locker("-tray")
        wait_for(lambda: self.output().count("input handed over") > taken, 15, what="the hand-over of the input")
        wait_for(lambda: "Keyboard and mouse taken over from the watchdog." in self.box.output(following), 10,
                 what="the new lock screen's grabs")
        self.assertTrue(self.sampler.all_covered())
        return following

    def unlock_by_typing(self):
        self.desktop.type_text(PASSWORD)
        self.desktop.key("Return")

    def test_kill_9_while_locked_keeps_the_screens_covered_and_the_new_lock_unlocks(self):
        first = self.start_locked()
        self.assertTrue(self.sampler.all_covered())
        killed = time.monotonic()
        os.kill(first.pid, signal.SIGKILL)
        samples = self.sample_for(2.0)
        shown = exposure(samples)
        gaps = [b[0] - a[0] for a, b in zip(samples, samples[1:])]
        print(f"\nafter kill -9: desktop shown {shown * 1000:.1f} ms over {len(samples)} samples "
              f"(median interval {statistics.median(gaps) * 1000:.1f} ms)")
        self.assertLessEqual(shown, MAX_EXPOSURE_S, "the desktop may show 200 ms at most")
        first.wait(timeout=5)

        # The watchdog holds the input and starts brivak3 again, which locks from its saved state.
        self.assertIn("brivak3-watchdog: brivak3 ended while locked; screens covered, input held", self.output())
        wait_for(lambda: self.lockers(but=(first.pid,)), 10, what="brivak3 started again")
        wait_for(lambda: "input handed over" in self.output(), 10, what="the hand-over of the input")
        self.box.wait_log("Brivak was stopped while locked: locking again.")
        wait_for(lambda: "Keyboard and mouse taken over from the watchdog." in self.output(), 10,
                 what="the new lock screen's grabs")
        self.assertTrue(self.sampler.all_covered(), "the new lock covers every monitor")
        self.assertEqual(self.desktop.keyboard_grab_status(), ALREADY_GRABBED)

        self.unlock_by_typing()
        wait_uncovered(self.desktop, timeout=max(0.5, 10 - (time.monotonic() - killed)))
        print(f"kill -9 to unlocked by the new lock: {time.monotonic() - killed:.2f} s")
        self.box.wait_log("Brivak Shutdown")

    def test_a_lock_that_ended_normally_never_triggers_the_watchdog(self):
        first = self.start_locked()
        self.unlock_by_typing()
        wait_uncovered(self.desktop)
        wait_for(lambda: "brivak3-watchdog: lock ended" in self.output(), 10, what="the watchdog's unlock")
        os.kill(first.pid, signal.SIGKILL)
        first.wait(timeout=5)
        wait_for(lambda: not self.box.programs(self.box.watchdog_exe), 10, what="the watchdog to end")
        self.assertEqual(self.lockers(), [], "nothing was started again")
        self.assertTrue(self.sampler.all_desktop())
        self.assertNotIn("ended while locked", self.output())

    def test_a_watchdog_that_dies_changes_nothing_visible_and_the_next_lock_has_a_new_one(self):
        first = self.start_locked()
        watchdogs = self.box.programs(self.box.watchdog_exe)
        self.assertEqual(len(watchdogs), 1)
        os.kill(watchdogs[0], signal.SIGKILL)
        wait_for(lambda: not self.box.programs(self.box.watchdog_exe), 5, what="the watchdog gone")
        self.assertEqual(exposure(self.sample_for(0.5)), 0.0, "the lock screen still covers every monitor")
        self.assertEqual(self.desktop.keyboard_grab_status(), ALREADY_GRABBED)
        self.unlock_by_typing()
        wait_uncovered(self.desktop)
        self.assertIsNone(first.poll())

        # The next lock starts a watchdog again, whose covers lie beneath it.
        self.desktop.key("ctrl+alt+s")
        wait_covered(self.desktop)
        wait_for(lambda: self.output().count("brivak3-watchdog: lock begins, screens covered") >= 2, 10,
                 what="a new watchdog's covers beneath the next lock")
        self.assertEqual(len(self.box.programs(self.box.watchdog_exe)), 1)

    def test_a_stop_request_while_locked_is_a_hand_over_to_the_next_start(self):
        first = self.start_locked()
        stopper = self.box.start("/r")
        samples = self.sample_for(1.0)
        first.wait(timeout=10)
        stopper.wait(timeout=10)
        samples += self.sample_for(0.5)
        self.assertEqual(exposure(samples), 0.0, "the screens stay covered after the stop")
        self.assertIn("brivak3-watchdog: hand-over while locked; screens covered, input held", self.output())
        self.assertEqual(self.desktop.keyboard_grab_status(), ALREADY_GRABBED, "the watchdog holds the input")
        self.assertEqual(self.lockers(), [], "within the wait the watchdog starts nothing itself")
        # Meanwhile nothing of another program draws above the watchdog's cover either.
        for override in (True, False):
            _, left, top, width, height = MONITORS[1]
            window = ForeignWindow(self.desktop.display, (left + 100, top + 100, 300, 200), GREEN,
                                   override_redirect=override)
            self.addCleanup(window.close)
            window.map_raised()
            wait_for(lambda: self.sampler.pixel(left + 250, top + 200) != GREEN, 0.1, interval=0.001,
                     what=f"the watchdog's cover above a foreign window (override-redirect {override})")
            window.close()

        # The update script starts brivak3 again: it locks, takes the input and unlocks as usual.
        second = self.box.start_locker("-tray")
        wait_for(lambda: "input handed over" in self.output(), 15, what="the hand-over of the input")
        wait_for(lambda: "Keyboard and mouse taken over from the watchdog." in self.box.output(second), 10,
                 what="the new lock screen's grabs")
        self.assertTrue(self.sampler.all_covered())
        self.unlock_by_typing()
        wait_uncovered(self.desktop)

    def test_signals_and_the_session_end_while_locked_hand_the_lock_over_and_sigusr1_changes_nothing(self):
        locked = self.start_locked()
        wait_for(lambda: self.status() == "Locked", 10, what="the lock to stand")
        os.kill(locked.pid, signal.SIGUSR1)
        self.assertEqual(self.status(), "Locked", "a stray SIGUSR1 changes nothing")
        self.assertIsNone(locked.poll())
        self.assertEqual(exposure(self.sample_for(0.2)), 0.0)
        # The same instance then still takes SIGTERM (the stray signal did not end the watch).
        stops = [("SIGTERM", lambda proc: os.kill(proc.pid, signal.SIGTERM)),
                 ("message 17 (the end of the session)", lambda proc: self.assertTrue(self.send_instance_message(17))),
                 ("SIGINT", lambda proc: os.kill(proc.pid, signal.SIGINT)),
                 ("SIGHUP", lambda proc: os.kill(proc.pid, signal.SIGHUP))]
        for what, stop in stops:
            locked = self.hand_over_then_lock_again(locked, lambda: stop(locked), what)
        self.box.wait_log("Brivak was stopped while locked: locking again.", count=len(stops))
        self.unlock_by_typing()
        wait_uncovered(self.desktop)
        self.assertIsNone(locked.poll(), "the unlocked instance goes on in the tray")

    def test_out_of_a_lock_a_termination_signal_ends_the_program(self):
        tray = self.box.start_locker("-tray")
        os.kill(tray.pid, signal.SIGTERM)
        self.assertEqual(tray.wait(timeout=10), 0)
        wait_for(lambda: not self.box.programs(self.box.watchdog_exe), 10, what="the watchdog to end")

    def test_the_watchdog_serves_brivak3_only(self):
        locked = self.start_locked()
        path = os.path.join(self.box.app_data, "brivak3-watchdog.sock")
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as sock:
            sock.settimeout(5)
            sock.connect(path)
            try:
                sock.sendall(b"lock\nunlock\nhandover\n")
                answer = sock.recv(64)
            except (BrokenPipeError, ConnectionResetError):
                answer = b""
        self.assertEqual(answer, b"", "the watchdog closes the connection without an answer")
        wait_for(lambda: "a connection from a program that is not brivak3 refused" in self.output(), 5,
                 what="the watchdog's refusal")
        self.assertNotIn("brivak3-watchdog: lock ended", self.output())
        # The lock is still the watchdog's to keep: killed, brivak3 is covered and started again.
        os.kill(locked.pid, signal.SIGKILL)
        self.assertEqual(exposure(self.sample_for(0.5)), 0.0)
        locked.wait(timeout=5)
        wait_for(lambda: "brivak3-watchdog: brivak3 ended while locked; screens covered, input held"
                 in self.output(), 5, what="the watchdog keeping the lock")
        wait_for(lambda: "input handed over" in self.output(), 15, what="the restarted lock")
        wait_for(lambda: "Keyboard and mouse taken over from the watchdog." in self.output(), 10,
                 what="the new lock screen's grabs")
        wait_for(lambda: self.status() == "Locked", 10, what="the new lock to stand")
        self.unlock_by_typing()
        wait_uncovered(self.desktop)

    def test_a_keyboard_held_by_another_program_keeps_the_lock_from_counting_as_locked(self):
        self.box.write_registry(locker_settings(PASSWORD, Security={"reportSecurityEvents": "1"}))
        events = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.addCleanup(events.close)
        events.bind((LOOPBACK, EVENT_PORT))
        tray = self.box.start_locker("-tray")
        probe = XProbe(self.desktop.display)
        self.addCleanup(probe.release_keyboard)
        self.assertEqual(probe.hold_keyboard(), 0, "the probe holds the keyboard")
        began = time.monotonic()
        self.assertEqual(http_get("/lock?" + self.credentials()).status, 200)
        wait_covered(self.desktop)
        self.box.wait_output(tray, "Not locked yet: another program holds the keyboard")
        # Five seconds on, still covered and still not locked, the master hears of it.
        events.settimeout(10)
        data, _ = events.recvfrom(8192)
        self.assertTrue(data.startswith(b"/se:Lock without input: another program holds the keyboard"), data)
        self.assertGreaterEqual(time.monotonic() - began, 4.9)
        self.assertEqual(self.status(), "Unlocked")
        self.assertTrue(self.sampler.all_covered())
        self.assertTrue(any(t.startswith("Not locked yet: another program holds the keyboard")
                            for t in self.box.log_texts()))
        probe.release_keyboard()
        wait_for(lambda: self.status() == "Locked", 5, what="the lock to stand once the keyboard is free")
        self.assertEqual(self.desktop.keyboard_grab_status(), ALREADY_GRABBED)
        self.unlock_by_typing()
        wait_uncovered(self.desktop)

    def test_an_unlock_right_behind_a_lock_request_unlocks(self):
        tray = self.box.start_locker("-tray")
        for round_ in range(3):
            self.assertEqual(http_get("/lock?" + self.credentials()).status, 200)
            self.assertEqual(http_get("/unlock?" + self.credentials()).reason, "unlocking")
            self.box.wait_log("Brivak Shutdown", count=round_ + 1)
            wait_uncovered(self.desktop)
            wait_for(lambda: self.status() == "Unlocked", 5, what="the status after the unlock")
        self.assertIsNone(tray.poll())

    def test_windows_over_the_lock_close_when_the_lock_ends_and_what_came_meanwhile_waits(self):
        tray = self.box.start_locker("-tray")
        # (keys, the password first, the window's title, the request that ends the lock)
        cases = [(["F2"], True, "Options", "/unlock"),
                 (["F2"], True, "Options", "/halt"),
                 (["F2"], False, "Unlock Brivak", "/unlock"),
                 (["F1"], False, "Brivak Help", "/halt"),
                 (["ctrl+a"], True, "Away Message", "/unlock")]
        for number, (keys, password_first, title, request) in enumerate(cases, start=1):
            with self.subTest(window=title, request=request):
                self.desktop.key("ctrl+alt+s")
                wait_covered(self.desktop)
                wait_for(lambda: self.desktop.keyboard_grab_status() == ALREADY_GRABBED, 10, what="the grab")
                wait_for(lambda: self.status() == "Locked", 10, what="the lock to stand")
                self.desktop.key(*keys)
                if password_first:
                    wait_for(lambda: self.desktop.visible("Unlock Brivak"), 15, what="the password prompt")
                    self.desktop.type_text(PASSWORD)
                    self.desktop.key("Return")
                wait_for(lambda: self.desktop.visible(title), 15, what=f"the window {title!r}")
                note = number == 1
                if note:
                    # A note meanwhile waits for the window, and is filed once it has closed.
                    reply = http_get("/remotemessage?" + query_text(s_username="", s_password=PASSWORD,
                                                                    mfrom="eve", msubject="s", mbody="b"))
                    self.assertEqual(reply.status, 200)
                    self.assertEqual(exposure(self.sample_for(0.3)), 0.0)
                    self.assertNotIn("You received a message from remote address.", self.box.output(tray))
                self.assertTrue(self.sampler.all_covered(), "the desktop shows only after the unlock")
                asked = time.monotonic()
                self.assertEqual(http_get(request + "?" + self.credentials()).status, 200)
                if note:
                    # The lock's end shows the notes of the lock before the desktop.
                    wait_for(lambda: self.desktop.visible("Messages"), 10, what="the notes at the lock's end")
                    self.assertIn("You received a message from remote address.", self.box.output(tray))
                    self.assertEqual(self.desktop.visible(title), [], "the window closed before")
                    self.assertTrue(self.sampler.all_covered())
                    self.desktop.key("Escape")
                # The window closes and the lock ends at once (the time is printed; the bound only
                # keeps a loaded machine from failing the run).
                wait_uncovered(self.desktop, timeout=10)
                ended = time.monotonic() - asked
                print(f"\n{title} open, {request}: the desktop shown after {ended * 1000:.0f} ms")
                self.assertEqual(self.desktop.visible(title), [], "the window closed with the lock")
                self.box.wait_log("Brivak Shutdown", count=number)
                self.assertIsNone(tray.poll(), "the program goes on in the tray")
        self.assertNotIn("AddressSanitizer", self.box.output(tray))
        self.assertNotIn("runtime error", self.box.output(tray))

    def test_a_hand_over_that_no_start_takes_up_is_taken_up_by_the_watchdog_after_a_minute(self):
        first = self.start_locked()
        stopped = time.monotonic()
        self.box.start("/r").wait(timeout=10)
        first.wait(timeout=10)
        wait_for(lambda: "brivak3-watchdog: hand-over while locked" in self.output(), 5, what="the hand-over")
        # The update script never starts brivak3: the watchdog does, once the minute is over. The
        # screens stay covered all the while (looked at on every poll).
        wait_for(lambda: self.lockers() or not self.sampler.all_covered(), 75, interval=0.2,
                 what="brivak3 started by the watchdog")
        self.assertTrue(self.sampler.all_covered(), "covered during the whole minute")
        self.assertGreaterEqual(time.monotonic() - stopped, 59.0, "not before the minute of the hand-over")
        wait_for(lambda: "input handed over" in self.output(), 15, what="the new lock taking the input")
        self.assertTrue(self.sampler.all_covered())
        # The watchdog lets the keyboard go just before the new lock takes it.
        wait_for(lambda: self.desktop.keyboard_grab_status() == ALREADY_GRABBED, 10, what="the new lock's grab")
        self.unlock_by_typing()
        wait_uncovered(self.desktop)


if __name__ == "__main__":
    unittest.main()
