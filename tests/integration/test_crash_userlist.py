"""kill -9 of the real brivak3 while it saves its user list ("userlist.dat", multi-user mode): the
list is replaced atomically, so it holds the old or the new content, never a part. The
administrator adds a user the way a person does, on the private two-monitor Xvfb: F2 on the lock,
the user name and password in the prompt, the Accounts page of the options dialog, "Add User",
the new user's name, password and level, OK. The list is padded with many users carrying long
notes, so that the save takes long enough to be caught: the test wakes on the save's temporary
file beside the list (inotify) and kills brivak3 then; a last round kills it right after the
save's rename. The watchdog starts brivak3 again (the lock holds), the new start removes the
temporary file that the killed save left, and it authenticates the listed users from the list
that survived."""
import contextlib
import ctypes
import os
import select
import signal
import struct
import subprocess
import time
import unittest

from desktop import wait_uncovered
from harness import changed_text, http_get, query_text, sha1_hex, wait_for
from locked_desktop import ALREADY_GRABBED, LockedDesktopTest, locker_settings

ADMIN, ADMIN_PASSWORD = "boss", "Boss pass 1"
NEW_USER, NEW_PASSWORD = "newcomer", "Newcomer pass 2"
PADDING_USERS = 200
# Every padding user carries a long note of its own (kept by the read-modify-write of an added
# user): a list of 8 MB that the options dialog still shows at once.
NOTE_LENGTH = 40000
# The last round kills brivak3 after the save, the others as it begins.
ROUNDS = 4


def padding_name(i):
    return f"user{i:06d}"


def padding_hash(i):
    return sha1_hex(f"padding {i}")


def padding_note(i):
    return (f"note-{i}." * NOTE_LENGTH)[:NOTE_LENGTH]  # no blank at either end: values are trimmed


def list_text():
    """The list before a round: the administrator, then the padding users (CR LF ends, as the
    program writes them)."""
    lines = [f"[{ADMIN}]", f"Password={sha1_hex(ADMIN_PASSWORD)}", "Permissions=2", ""]
    for i in range(PADDING_USERS):
        lines += [f"[{padding_name(i)}]", f"Password={padding_hash(i)}", f"Permissions={i % 3}",
                  f"Note={padding_note(i)}", ""]
    return "\r\n".join(lines)


def sections(text):
    """{name: {key: value}} of an INI text, in order; raises on a line that is not whole."""
    found, current = {}, None
    for line in text.split("\r\n"):
        if not line:
            continue
        if line.startswith("[") and line.endswith("]"):
            current = found.setdefault(line[1:-1], {})
        else:
            key, sep, value = line.partition("=")
            if not sep or current is None:
                raise AssertionError(f"a line that is no entry: {line!r}")
            current[key] = value
    return found


def check_whole(test, path, old):
    """The list is the old bytes, or a whole new list: the administrator, every padding user with
    its hash and level, and the new user. Returns "old" or "new"."""
    text = changed_text(test, path, old)
    if text is None:
        return "old"
    users = sections(text)
    test.assertEqual(users.get(ADMIN), {"Password": sha1_hex(ADMIN_PASSWORD), "Permissions": "2"})
    for i in range(PADDING_USERS):
        expected = {"Password": padding_hash(i), "Permissions": str(i % 3), "Note": padding_note(i)}
        if users.get(padding_name(i)) != expected:
            test.fail(f"padding user {i} is {users.get(padding_name(i))!r}")
    test.assertEqual(users.get(NEW_USER), {"Password": sha1_hex(NEW_PASSWORD), "Permissions": "2"})
    test.assertEqual(len(users), PADDING_USERS + 2)
    return "new"


class FolderWatch:
    """The names that appear in a folder (created or renamed into it), from inotify through libc:
    the test wakes the moment the save creates its temporary file, also on a loaded machine, where
    a polling loop would wait for its turn on a processor."""
    IN_MOVED_TO, IN_CREATE, IN_CLOEXEC = 0x80, 0x100, 0o2000000

    def __init__(self, folder):
        libc = ctypes.CDLL(None, use_errno=True)
        self.fd = libc.inotify_init1(self.IN_CLOEXEC)
        if self.fd < 0:
            raise OSError(ctypes.get_errno(), "inotify_init1")
        if libc.inotify_add_watch(self.fd, os.fsencode(folder), self.IN_CREATE | self.IN_MOVED_TO) < 0:
            err = ctypes.get_errno()
            os.close(self.fd)
            raise OSError(err, f"inotify_add_watch {folder}")

    def names(self, timeout):
        """The names reported within `timeout` seconds (empty when none)."""
        ready, _, _ = select.select([self.fd], [], [], max(0.0, timeout))
        if not ready:
            return []
        data, names, at = os.read(self.fd, 65536), [], 0
        while at < len(data):
            _, _, _, length = struct.unpack_from("iIII", data, at)
            names.append(os.fsdecode(data[at + 16:at + 16 + length].rstrip(b"\0")))
            at += 16 + length
        return names

    def close(self):
        os.close(self.fd)


@contextlib.contextmanager
def first_to_run():
    """Real-time scheduling for this thread while it waits to kill: it runs the moment the kernel
    wakes it, also on a loaded machine, where an ordinary process may get its turn only after the
    save is over. Children it starts meanwhile run as usual. Without the right to it (no
    CAP_SYS_NICE) the wait runs at the usual priority; yields whether it got it."""
    try:
        os.sched_setscheduler(0, os.SCHED_FIFO | os.SCHED_RESET_ON_FORK, os.sched_param(1))
        raised = True
    except PermissionError:
        raised = False
    try:
        yield raised
    finally:
        if raised:
            os.sched_setscheduler(0, os.SCHED_OTHER, os.sched_param(0))


class CrashDuringUserListSaveTest(LockedDesktopTest):
    def setUp(self):
        super().setUp()
        self.assertTrue(os.path.exists(self.box.watchdog_exe), "brivak3-watchdog is built beside brivak3")

    def wait_window(self, box, title, timeout=30):
        """Waits until the window `title` shows and has the keyboard focus; on a time-out the
        screen goes to screenshots/ in the build folder and the day log's end to the message."""
        try:
            wait_for(lambda: self.desktop.visible(title), timeout, what=f"the window {title!r}")
            wait_for(lambda: self.desktop.focused_window_name() == title, 10, what=f"the focus in {title!r}")
        except AssertionError as e:
            shots = os.path.join(os.environ.get("BRIVAK_BUILD_DIR") or box.root, "screenshots")
            path = self.desktop.save_png(os.path.join(shots, f"crash-userlist-{title.replace(' ', '-')}.png"))
            raise AssertionError(f"{e}; the screen: {path}; the day log ends: {box.log_texts()[-8:]}") from e

    def write_round(self, box):
        """The settings (multi-user mode) and the padded list; returns the list's bytes."""
        box.write_registry(locker_settings(ADMIN_PASSWORD, Security={"multiUser": "1"}))
        os.makedirs(box.app_data, mode=0o700, exist_ok=True)
        path = os.path.join(box.app_data, "userlist.dat")
        fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        with os.fdopen(fd, "w", encoding="utf-8", newline="") as f:
            f.write(list_text())
        with open(path, "rb") as f:
            return f.read()

    def open_add_user(self, box, proc):
        """From the lock: F2, the administrator's name and password, the Accounts page (the page
        tree finds it by its first letters), "Add User" (Alt+A), the new user's fields up to the
        level (the last one, Admin), and on to OK, which is left to the caller."""
        wait_for(lambda: self.desktop.covered(), 30, what="the lock")
        wait_for(lambda: self.desktop.keyboard_grab_status() == ALREADY_GRABBED, 10, what="the keyboard grab")
        wait_for(lambda: "Drawing the screen..." in box.output(proc), 20, what="the lock's start")
        self.desktop.key("F2")
        self.wait_window(box, "Unlock Brivak")
        self.desktop.type_text(ADMIN)
        self.desktop.key("Tab")
        self.desktop.type_text(ADMIN_PASSWORD)
        self.desktop.key("Return")
        self.wait_window(box, "Options")
        self.desktop.type_text("Acc")
        self.desktop.key("alt+a")
        self.wait_window(box, "Add User")
        self.desktop.type_text(NEW_USER)
        self.desktop.key("Tab")
        self.desktop.type_text(NEW_PASSWORD)
        self.desktop.key("Tab")
        self.desktop.type_text(NEW_PASSWORD)
        # The level box: End picks the last level; Enter there moves on to OK.
        self.desktop.key("Tab", "End", "Return")

    def query(self, user, password):
        """The reply of the running locker to /query, None while nothing listens on the port."""
        try:
            return http_get("/query?" + query_text(s_username=user, s_password=password))
        except OSError:
            return None

    def save_and_kill(self, box, proc, after_rename):
        """Confirms the dialog and kills brivak3 with SIGKILL the moment the save creates its
        temporary file, or (`after_rename`) the moment the save has renamed it over the list.
        Returns the temporary file's name and whether it was still there after the kill."""
        folder, name = box.app_data, "userlist.dat"
        watch = FolderWatch(folder)
        try:
            with first_to_run() as realtime:
                # OK by Enter, sent without waiting: the watch wakes as the save begins.
                confirm = subprocess.Popen(["xdotool", "key", "Return"], env=self.desktop.env(),
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                self.addCleanup(lambda: confirm.poll() is None and (confirm.kill(), confirm.wait()))
                temporary, replaced = None, False
                deadline = time.monotonic() + 20
                while time.monotonic() < deadline and proc.poll() is None:
                    for entry in watch.names(min(0.5, deadline - time.monotonic())):
                        if entry == name:
                            replaced = True
                        elif temporary is None and entry.startswith(name + ".") and entry != name + ".lock":
                            temporary = entry
                    if temporary is not None and (replaced or not after_rename):
                        break
                os.kill(proc.pid, signal.SIGKILL)
        finally:
            watch.close()
        if not realtime:
            print("\nno real-time scheduling for the watch: the kill may come late on a loaded machine")
        proc.wait(timeout=10)
        # Looked at before the watchdog's new start can sweep it away.
        mid_save = temporary is not None and os.path.exists(os.path.join(folder, temporary))
        self.assertEqual(proc.returncode, -signal.SIGKILL)
        confirm.wait(timeout=10)
        self.assertIsNotNone(temporary, "the save's temporary file never appeared")
        if after_rename:
            self.assertTrue(replaced, "the save never renamed its temporary file over the list")
        return temporary, mid_save

    def test_kill_9_during_an_added_users_save_leaves_a_whole_list(self):
        """Every round but the last kills brivak3 as the save begins; the last one right after the
        save's rename, which must leave the whole new list."""
        caught, outcomes = 0, []
        for n in range(ROUNDS):
            box = self.box if n == 0 else self.new_box()
            with self.subTest(round=n):
                after_rename = n == ROUNDS - 1
                old = self.write_round(box)
                path = os.path.join(box.app_data, "userlist.dat")
                proc = box.start_locker()
                self.open_add_user(box, proc)
                temporary, mid_save = self.save_and_kill(box, proc, after_rename)

                outcome = check_whole(self, path, old)
                caught += mid_save  # killed before the rename of the save it was in
                outcomes.append(outcome + (" (mid-save)" if mid_save else ""))
                if after_rename:
                    self.assertEqual(outcome, "new")

                # The watchdog starts brivak3 again, which reads the list that survived: it knows
                # the administrator, and the added user only when the save completed. It answers
                # once it has locked again (it was stopped while locked).
                wait_for(lambda: box.programs(box.exe), 15, what="brivak3 started again by the watchdog")
                wait_for(lambda: "<status>Locked</status>" in getattr(self.query(ADMIN, ADMIN_PASSWORD), "body", ""),
                         30, interval=0.2, what="the restarted locker's answer, locked again")
                # The new start removes the temporary file that the killed save left.
                self.assertFalse(os.path.exists(os.path.join(box.app_data, temporary)),
                                 "the killed save's temporary file is still there after the new start")
                self.assertEqual(sorted(n for n in os.listdir(box.app_data) if n.startswith("userlist.dat")),
                                 ["userlist.dat"])
                reply = self.query(NEW_USER, NEW_PASSWORD)
                if outcome == "new":
                    self.assertIn("<status>Locked</status>", reply.body)
                else:
                    self.assertNotIn("<status>", reply.body)
                    self.assertEqual(reply.reason, "unauthenticated,  you are not admin")
            box.close()
            wait_uncovered(self.desktop)
        print(f"\nrounds: {', '.join(outcomes)}; killed in the middle of a save: {caught} of {ROUNDS - 1}")
        self.assertGreater(caught, 0, "no round killed the program in the middle of a save")


if __name__ == "__main__":
    unittest.main()
