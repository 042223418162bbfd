"""The headless brivakmanager against a real brivak3 and against simulated lockers, all on the
loopback. The manager is observed through its stdout (log-panel lines and the results of the
commands written to its stdin) and its status file (the computer list)."""
import os
import shutil
import socket
import time
import unittest

from harness import (LOOPBACK, http_get, locker_sandbox, port_is_free, query_text, sha1_hex, wait_for,
                     wait_ports_free)
from locker_sim import LockerSimulator, sim_name
from manager_harness import HeadlessManager, today_text

PASSWORD = "s3cret pass"
EVENT_PORT = 8778
REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


class ManagerWithRealLockerTest(unittest.TestCase):
    def setUp(self):
        self.box = locker_sandbox(self, PASSWORD, ReportSecurityEvents="1")
        # The locker's own user list, which "getuserlist" returns.
        os.makedirs(self.box.app_data, exist_ok=True)
        with open(os.path.join(self.box.app_data, "userlist.dat"), "w", encoding="latin-1") as f:
            f.write(f"[lockeradmin]\nPassword={sha1_hex(PASSWORD)}\nPermissions=2\n")

    def test_discovers_lists_commands_fetches_and_receives_a_security_event(self):
        wait_for(lambda: port_is_free(EVENT_PORT, socket.SOCK_DGRAM), 30, what="UDP port 8778 to be free")
        self.box.start_locker("-tray")
        manager = HeadlessManager(PASSWORD)
        self.addCleanup(manager.close)

        # Discovery by a broadcast to 127.255.255.255; the locker answers from 127.0.0.1.
        rows = manager.wait_computers(lambda c: any(v[0] == LOOPBACK for v in c.values()), what="the locker listed")
        name = next(k for k, v in rows.items() if v[0] == LOOPBACK)
        manager.wait_output("Found 1 good IP addresses:")
        self.assertIn("UDP Broadcast..", manager.lines())

        manager.send(f"lock {name}")
        manager.wait_output(f"RESULT lock {LOOPBACK} DONE locked")
        # A discovery answers with the status of its moment: asked once the locker says it is locked
        # (a sanitizer build takes seconds to make the lock screen and start its browser engine).
        creds = query_text(s_username="", s_password=PASSWORD)
        wait_for(lambda: "<status>Locked</status>" in http_get("/query?" + creds).body, 60, interval=0.2,
                 what="the locker locked")
        manager.send("discover")
        manager.wait_computers(lambda c: c.get(name, ("", ""))[1] == "Locked", what="status Locked")

        manager.send(f"userlist {name}")
        manager.wait_output(f"USERLIST {LOOPBACK} OK lockeradmin")

        # A refused unlock makes the locker report a security event to its master, the manager.
        http_get("/unlock?" + query_text(s_username="mallory", s_password="wrong"))
        manager.wait_output("UDP: Security Event: From 127.0.0.1:")
        self.assertTrue(any(line.startswith("UDP: Security Event: From 127.0.0.1:") and
                            line.endswith(" : Incorrect username/password entered for user: mallory")
                            for line in manager.lines()), manager.output())

        manager.send(f"unlock {name}")
        manager.wait_output(f"RESULT unlock {LOOPBACK} DONE unlocking")
        manager.send("discover")
        manager.wait_computers(lambda c: c.get(name, ("", ""))[1] == "Unlocked", what="status Unlocked")

        manager.send(f"getlog {name} {today_text()}")
        manager.wait_output(f"GETLOG {LOOPBACK} OK")
        manager.wait_output("END LOG")
        log_lines = [line[5:] for line in manager.lines() if line.startswith("LOG| ")]
        self.assertTrue(any(f"Locked by remote address {LOOPBACK}" in line for line in log_lines), log_lines)

        # No password in the manager's output.
        self.assertNotIn(PASSWORD, manager.output())
        self.assertEqual(manager.stop(), 0)
        self.assertIn("Brivak Manager stopped.", manager.output())


class HeadlessCommandsWithRealLockerTest(unittest.TestCase):
    """What the window does, done headless against a real locker: layouts, lock with a layout,
    halt, a message, the commands the locker does not carry out, and a user added to the copy of
    the locker's user list."""

    def setUp(self):
        self.box = locker_sandbox(self, PASSWORD)
        os.makedirs(self.box.app_data, exist_ok=True)
        with open(os.path.join(self.box.app_data, "userlist.dat"), "w", encoding="latin-1") as f:
            f.write(f"[lockeradmin]\nPassword={sha1_hex(PASSWORD)}\nPermissions=2\n")
        # The shipped SLF layout in the locker's layout folder, as a ".slf" file (what "listlayouts"
        # lists), and the one its settings name.
        slf = os.path.join(self.box.app_data, "layouts", "slf")
        os.makedirs(slf, exist_ok=True)
        for name in ("simple.ini", "simple.slf"):
            shutil.copy(os.path.join(REPO, "layouts", "slf", "simple.ini"), os.path.join(slf, name))

    def test_layouts_lock_with_a_layout_halt_message_and_a_user_in_a_copy(self):
        self.box.start_locker("-tray")
        manager = HeadlessManager(PASSWORD, extra_args=["-nodiscover", "-eventport", "0"])
        self.addCleanup(manager.close)
        manager.wait_output("Brivak Manager v0.48 ready.")

        manager.send(f"layouts {LOOPBACK}")
        manager.wait_output(f"RESULT listlayouts {LOOPBACK} DONE 1 layouts")
        self.assertIn("END LAYOUTS", manager.lines())
        layouts = [line[len("LAYOUT| "):] for line in manager.lines() if line.startswith("LAYOUT| ")]
        self.assertIn(os.path.join(self.box.app_data, "layouts", "slf", "simple.slf"), layouts, manager.output())
        self.assertTrue(all("~" not in path for path in layouts), layouts)

        # Lock with a layout, then halt: the lock ends and the locker stays in the tray.
        creds = query_text(s_username="", s_password=PASSWORD)
        manager.send(f"locklayout {LOOPBACK} simple.slf")
        manager.wait_output(f"RESULT lock {LOOPBACK} DONE locked")
        manager.wait_output("FINISHED 1 done, 0 refused, 0 failed", count=2)
        wait_for(lambda: "<status>Locked</status>" in http_get("/query?" + creds).body, 60, interval=0.2,
                 what="the locker locked")
        manager.send(f"halt {LOOPBACK}")
        manager.wait_output(f"RESULT halt {LOOPBACK} DONE OK, halting.")
        manager.wait_output("FINISHED 1 done, 0 refused, 0 failed", count=3)
        wait_for(lambda: "<status>Locked</status>" not in http_get("/query?" + creds).body, 60, interval=0.2,
                 what="the lock ended by the halt")
        manager.send(f"changelayout {LOOPBACK} no-such-layout.ini")
        manager.wait_output(f'RESULT changelayout {LOOPBACK} FAILED no layout of the locker matches '
                            f'"no-such-layout.ini"')

        manager.send(f"message {LOOPBACK} the manager | a subject | please call back")
        manager.wait_output(f"RESULT remotemessage {LOOPBACK} DONE leaving msg...")
        self.box.wait_log(f"Message from remote address {LOOPBACK}", timeout=30)

        # The words the locker has no command for are shown as without effect, never as done.
        manager.send(f"shutdown {LOOPBACK} restart force timeout 30 comment bye")
        manager.wait_output(f"RESULT shutdowncomp {LOOPBACK} NO_EFFECT OK (the locker has no such command")
        manager.send(f"viewlog {LOOPBACK}")
        manager.wait_output(f"RESULT readlog {LOOPBACK} NO_EFFECT OK (the locker has no such command")
        manager.wait_output("FINISHED 0 done, 0 refused, 0 failed, 1 without effect", count=2)

        # A user added to the copy of the locker's list is read back from that copy (and its file).
        manager.send(f"userlist {LOOPBACK}")
        manager.wait_output(f"USERLIST {LOOPBACK} OK lockeradmin")
        manager.wait_output(f"COPY 0 {LOOPBACK}")
        manager.wait_output(f"RESULT getuserlist {LOOPBACK} DONE 1 users")
        manager.send("adduser visitor pw-123 1")
        manager.wait_output(f"RESULT adduser {LOOPBACK} DONE visitor")
        manager.send("masterlist")
        manager.wait_output("USERS master")
        manager.send("showcopy 0")
        manager.wait_output(f"USERS {LOOPBACK}")
        manager.wait_output("END USERS", count=2)
        rows = [line[len("USER| "):].split("\t") for line in manager.lines() if line.startswith("USER| ")]
        self.assertIn(["visitor", "Unlock", sha1_hex("pw-123")], rows)
        copies = os.path.join(manager.home, ".local", "share", "brivak", "manager", "userlists")
        files = [name for name in os.listdir(copies) if name.endswith(".dat")]
        self.assertEqual(len(files), 1, files)
        with open(os.path.join(copies, files[0]), encoding="latin-1") as f:
            copy = f.read()
        self.assertIn("[visitor]", copy)
        self.assertIn("[lockeradmin]", copy)
        self.assertEqual(os.stat(os.path.join(copies, files[0])).st_mode & 0o777, 0o600)
        # The locker's own list is untouched, and the manager's own list keeps its last Admin.
        with open(os.path.join(self.box.app_data, "userlist.dat"), encoding="latin-1") as f:
            self.assertNotIn("visitor", f.read())
        manager.send("masterlist")
        manager.send("deluser admin")
        manager.wait_output("RESULT deluser master REFUSED The manager's own user list must keep at least one Admin.")

        # "help" lists every command (written last: its text names the end lines waited for above).
        manager.send("help")
        manager.wait_output("END HELP")
        for command in ("halt <c>", "shutdown <c>", "message <c>", "viewlog <c>", "viewscript <c>", "layouts <c>",
                        "changelayout <c>", "locklayout <c>", "requery <c>", "userlist <c>", "masterlist", "copies",
                        "adduser", "edituser", "deluser"):
            self.assertIn(command, manager.output())
        self.assertNotIn(PASSWORD, manager.output())
        self.assertEqual(manager.stop(), 0)


class ManagerWithSimulatedLockersTest(unittest.TestCase):
    COUNT = 50

    def test_discovers_and_lists_fifty_simulated_lockers(self):
        wait_ports_free()
        with LockerSimulator(self.COUNT) as sim:
            manager = HeadlessManager(PASSWORD, extra_args=["-eventport", "0"])
            self.addCleanup(manager.close)
            computers = manager.wait_computers(lambda c: len(c) >= self.COUNT, timeout=60,
                                               what=f"{self.COUNT} computers listed")
            manager.wait_output("DISCOVERY FINISHED complete", timeout=60)
            self.assertEqual(len(computers), self.COUNT)
            for i, address in enumerate(sim.addresses):
                self.assertEqual(computers[sim_name(i)][:2], (address, "Unlocked"))
            self.assertIn(f"Found {self.COUNT} good IP addresses:", manager.lines())
            manager.send("list")
            manager.wait_output("END LIST")
            self.assertEqual(sum(1 for line in manager.lines() if line.startswith("COMPUTER SIM-")), self.COUNT)
            self.assertEqual(manager.stop(), 0)



class HeadlessStopsDuringADiscoveryTest(unittest.TestCase):
    def test_sigterm_ends_a_discovery_of_five_hundred_silent_lockers_within_five_seconds(self):
        """500 simulated lockers answer the discovery and accept the status query's connection but
        never reply (each query would wait 15 s): SIGTERM cancels the discovery and ends at once."""
        count = 500
        wait_ports_free()
        with LockerSimulator(0, hanging=count):
            manager = HeadlessManager(PASSWORD, settings={"scantimeout": "15000"}, extra_args=["-eventport", "0"])
            self.addCleanup(manager.close)
            manager.wait_output(f"Found {count} good IP addresses:", timeout=60)
            started = time.monotonic()
            code = manager.stop()
            elapsed = time.monotonic() - started
        print(f"\nthe headless manager ended {elapsed:.2f} s after SIGTERM during a discovery of {count} silent lockers")
        self.assertEqual(code, 0)
        self.assertLess(elapsed, 5.0)
        self.assertNotIn("DISCOVERY FINISHED complete", manager.output())
        self.assertIn("Brivak Manager stopped.", manager.output())


class HeadlessOutputCannotBeForgedTest(unittest.TestCase):
    """A locker's name, a reply or a datagram holding line breaks, tabs or escape sequences stays
    inside its own line of the output and its own field of the status file."""
    FORGED = "RESULT lock 127.0.0.9 DONE locked"

    def test_names_replies_and_datagrams_stay_on_their_line(self):
        wait_ports_free()
        names = {0: "x\n" + self.FORGED, 1: "tab\there\r" + self.FORGED + "\x1b[2J"}
        with LockerSimulator(2, name=lambda i: names[i]):
            manager = HeadlessManager(PASSWORD, extra_args=["-eventport", "0"])
            self.addCleanup(manager.close)
            manager.wait_output("DISCOVERY FINISHED complete", timeout=60)
            computers = manager.wait_computers(lambda c: len(c) >= 2, what="both simulated lockers")
            manager.send("list")
            manager.wait_output("END LIST")
            manager.send("requery 127.0.0.2")
            manager.wait_output("RESULT query 127.0.0.2 DONE")
            port = int(next(line.split()[-1] for line in manager.lines() if line.startswith("Event listener port ")))
            with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as udp:
                udp.sendto(("/se:evil\n" + self.FORGED + "\n").encode(), (LOOPBACK, port))
            manager.wait_output("UDP: Security Event: From 127.0.0.1:")
            self.assertEqual(manager.stop(), 0)

        lines = manager.lines()
        self.assertEqual([line for line in lines if line.startswith("RESULT lock")], [], manager.output())
        self.assertFalse(any("\x1b" in line or "\r" in line for line in lines))
        self.assertIn("COMPUTER x\\x0a" + self.FORGED + "\t127.0.0.2\tUnlocked\tuser0", lines)
        self.assertIn("COMPUTER tab\\x09here\\x0d" + self.FORGED + "\\x1b[2J\t127.0.0.3\tUnlocked\tuser1", lines)
        event = [line for line in lines if line.startswith("UDP: Security Event: From 127.0.0.1:")]
        self.assertEqual(len(event), 1)
        self.assertIn(" : evil", event[0])
        self.assertIn(self.FORGED, event[0])
        # The status file: one line per computer and five fields each.
        with open(manager.status_path, encoding="utf-8") as f:
            rows = f.read().split("\n")
        self.assertEqual(rows[-1], "")
        self.assertEqual(sorted(r.split("\t")[1] for r in rows[:-1]), ["127.0.0.2", "127.0.0.3"])
        self.assertTrue(all(len(r.split("\t")) == 5 for r in rows[:-1]), rows)
        self.assertEqual(len(computers), 2)


if __name__ == "__main__":
    unittest.main()
