"""Password guessing against the real brivak3, locked on the two-monitor desktop, multi-user: one
throttle for every way in, keyed by the address and the user, so an Unlock account's good logins do
not lift the delay on guesses at the administrator; refused unlocks from another host
(127.0.0.5, remote for the address filter) are counted on the console and never put a box on the
lock screen; the administrator's unlock from the machine's own page address still ends the lock."""
import os
import time
import unittest

from desktop import wait_covered, wait_uncovered
from harness import http_get, query_text, sha1_hex, wait_for
from locked_desktop import ALREADY_GRABBED, LockedDesktopTest, locker_settings

ADMIN_PASSWORD = "Admin pass 7"
UNLOCK_PASSWORD = "Unlock pass 7"
GUESSER = "127.0.0.5"


def write_owner_only(path, text):
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(fd, "w", encoding="latin-1") as f:
        f.write(text)


def timed_get(target, source):
    """The reply and the seconds it took."""
    start = time.monotonic()
    reply = http_get(target, source=source, timeout=40)
    return reply, time.monotonic() - start


class GuessingTest(LockedDesktopTest):
    def setUp(self):
        super().setUp()
        self.box.write_registry(locker_settings(
            ADMIN_PASSWORD,
            Security={"multiUser": "1", "allowRemoteUnlocking": "1", "AllowedRemoteIPs": GUESSER,
                      "idleLock": "0"},
            Logging={"LogBadPasswords": "1"}))
        os.makedirs(self.box.app_data, exist_ok=True)
        write_owner_only(os.path.join(self.box.app_data, "userlist.dat"),
                         f"[administrator]\nPassword={sha1_hex(ADMIN_PASSWORD)}\nPermissions=2\n"
                         f"[opener]\nPassword={sha1_hex(UNLOCK_PASSWORD)}\nPermissions=1\n")

    def test_unlock_users_successes_do_not_lift_the_delay_and_remote_refusals_show_no_box(self):
        proc = self.box.start_locker()  # locks at once
        wait_covered(self.desktop, timeout=30)
        wait_for(lambda: self.desktop.keyboard_grab_status() == ALREADY_GRABBED, 10, what="the lock's grab")
        self.assertEqual(self.desktop.monitor_red(), [0, 0])

        # Five wrong guesses at the administrator from the guesser: the 4th and 5th are held back.
        for i in range(5):
            reply, took = timed_get("/unlock?" + query_text(s_username="administrator", s_password=f"guess{i}"),
                                    GUESSER)
            self.assertIn("cant Shutdown, not authenticated", reply.body)
        # The Unlock account's good login from the same address (a request without a command word:
        # it unlocks nothing) clears only its own key.
        reply, took = timed_get("/?" + query_text(s_username="opener", s_password=UNLOCK_PASSWORD), GUESSER)
        self.assertEqual(reply.reason, "OK")
        self.assertLess(took, 0.5)
        reply, took = timed_get("/unlock?" + query_text(s_username="administrator", s_password="guess5"), GUESSER)
        print(f"\n  6th guess at the administrator after the Unlock user's success: held {took:.2f} s", flush=True)
        self.assertGreaterEqual(took, 0.9, "the administrator's key still waits (1 s for the 6th guess)")

        # Every refusal reached the lock: counted on its console, no box on any monitor.
        try:
            self.box.wait_output(proc, f"Refused remote unlock from {GUESSER} (6 this lock)")
        except AssertionError:
            print(self.box.output(proc)[-3000:])
            raise
        self.assertEqual(self.desktop.monitor_red(), [0, 0], "no message box over the lock")
        self.assertEqual(self.desktop.keyboard_grab_status(), ALREADY_GRABBED)
        self.box.wait_log("Security Event: Incorrect username/password entered for user: administrator")
        self.assertEqual(self.box.log_texts().count("Shutdown by remote address " + GUESSER), 0)

        # The machine's own page address has its own key: the administrator unlocks at once.
        reply, took = timed_get("/unlock?" + query_text(s_username="administrator", s_password=ADMIN_PASSWORD),
                                "127.0.0.1")
        self.assertIn("unlocking", reply.body)
        self.assertLess(took, 0.5)
        wait_uncovered(self.desktop)
        self.assertIsNone(proc.poll())

        # Nothing of the guessed passwords is in the day log, which only this user may read.
        day_log = self.box.day_log_path()
        with open(day_log, encoding="utf-8") as f:
            text = f.read()
        self.assertNotIn("guess", text)
        self.assertNotIn(ADMIN_PASSWORD, text)
        self.assertEqual(os.stat(day_log).st_mode & 0o777, 0o600)
        self.assertEqual(os.stat(os.path.dirname(day_log)).st_mode & 0o777, 0o700)
        self.assertEqual(os.stat(self.box.app_data).st_mode & 0o777, 0o700)


if __name__ == "__main__":
    unittest.main()
