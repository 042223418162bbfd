"""brivak3.exe fails closed under Wine: killed while locked (taskkill /F, or the Wine process ended
with SIGKILL) the desktop shows for 200 ms at most, because brivak3-watchdog.exe keeps its black covers
beneath the lock; the watchdog holds the input, starts brivak3.exe again, which locks from its saved
state and unlocks with the password. A stop request while locked hands the lock over to the next
start, with the screens covered meanwhile. The secure-mode policies under HKEY_CURRENT_USER are recorded
before a lock changes them, and a record a kill left behind is restored by the next start: the
originals come back, not zeros. Runs on the two-monitor Xorg dummy desktop in a network namespace
of its own (scripts/test-win64.sh), one Wine prefix for the module."""
import os
import signal
import statistics
import subprocess
import time
import unittest

from desktop import PixelSampler, exposure, wait_covered
from harness import http_get, query_text, wait_for
from wine_desktop import DummyDesktop, KeySpy, WineLocker, WinePrefix, private_loopback

PASSWORD = "sesame"
MAX_EXPOSURE_S = 0.200
SYSTEM_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Policies\System"
EXPLORER_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Policies\Explorer"


class WinFailClosedTest(unittest.TestCase):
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
        self.addCleanup(self.stop_all)

    def programs(self, exe_name):
        """Processes of this prefix whose program (Wine shows its Windows path as the first argument)
        is `exe_name`."""
        pids = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    fields = f.read().split(b"\0")[0].decode("utf-8", "replace").lower().split()
                with open(f"/proc/{pid}/environ", "rb") as f:
                    environ = f.read().split(b"\0")
            except OSError:
                continue
            if fields and fields[0].replace("\\", "/").rsplit("/", 1)[-1] == exe_name and \
                    f"WINEPREFIX={self.prefix.path}".encode() in environ:
                pids.append(int(pid))
        return pids

    def stop_all(self):
        """Ends whatever instance the watchdog started (a stop request out of a lock), then waits until
        neither brivak3.exe nor its watchdog runs."""
        if self.programs("brivak3.exe"):
            self.locker.start("/r").wait(timeout=60)
        wait_for(lambda: not self.programs("brivak3.exe") and not self.programs("brivak3-watchdog.exe"), 30,
                 what="brivak3.exe and its watchdog to end")

    def output(self):
        # The watchdog and the instances it starts write into the first instance's output.
        return self.locker.output(self.locker.procs[0])

    def lock(self, *args):
        proc = self.locker.start_locker("-tray", *args)
        self.desktop.run("xsetroot", "-solid", "red")
        sampler = PixelSampler(self.desktop.display, per_axis=3)
        self.addCleanup(sampler.close)
        # (A key spy's window may hide a few samples.)
        wait_for(lambda: sampler.red_samples() > 0, 10, what="the desktop showing before the lock")
        reply = http_get("/lock?" + query_text(s_username="", s_password=PASSWORD))
        self.assertEqual(reply.status, 200, reply.raw)
        wait_covered(self.desktop, 30)
        wait_for(lambda: "brivak3-watchdog: lock begins, screens covered" in self.output(), 15,
                 what="the watchdog's covers beneath the lock")
        self.assertEqual(len(self.programs("brivak3-watchdog.exe")), 1, "one watchdog")
        return proc, sampler

    def kill_and_sample(self, proc, how, sampler):
        """Kills the locked instance `how` and returns the (time, red samples) of the 2 s after."""
        samples = [(time.monotonic(), sampler.red_samples())]
        if how == "taskkill /F":
            killer = subprocess.Popen(["wine", "taskkill", "/F", "/IM", "brivak3.exe"], env=self.prefix.env(),
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            while killer.poll() is None:
                samples.append((time.monotonic(), sampler.red_samples()))
        else:
            os.kill(proc.pid, signal.SIGKILL)
        end = time.monotonic() + 2.0
        while time.monotonic() < end:
            samples.append((time.monotonic(), sampler.red_samples()))
        proc.wait(timeout=10)
        return samples

    def wait_locked_again(self, sampler):
        wait_for(lambda: "brivak3-watchdog: brivak3 ended while locked; screens covered, input held" in self.output(),
                 10, what="the watchdog holding after the kill")
        wait_for(lambda: "input handed over" in self.output(), 60, what="the new lock taking the input over")
        self.locker.wait_log("Brivak was stopped while locked: locking again.")
        wait_for(lambda: "Keyboard and mouse taken over from the watchdog." in self.output(), 10,
                 what="the new lock's hook")
        self.assertTrue(sampler.all_covered(), "the new lock covers both monitors")

    def unlock(self):
        self.desktop.type_text(PASSWORD)
        self.desktop.key("Return")
        wait_for(lambda: self.desktop.red_pixels() > 0, 20, what="the desktop showing again")

    def test_killed_while_locked_the_desktop_stays_covered_and_the_restarted_lock_unlocks(self):
        for how in ("taskkill /F", "SIGKILL"):
            with self.subTest(how=how):
                try:
                    self.kill_locked_then_unlock(how)
                finally:
                    self.stop_all()
                    self.locker.close()
                    self.locker = WineLocker(self.prefix, PASSWORD)

    def kill_locked_then_unlock(self, how):
        proc, sampler = self.lock()
        self.assertTrue(sampler.all_covered())
        samples = self.kill_and_sample(proc, how, sampler)
        shown = exposure(samples)
        gaps = [b[0] - a[0] for a, b in zip(samples, samples[1:])]
        print(f"\n{how} while locked: desktop shown {shown * 1000:.1f} ms over {len(samples)} samples "
              f"(median interval {statistics.median(gaps) * 1000:.1f} ms)", flush=True)
        self.assertLessEqual(shown, MAX_EXPOSURE_S, "the desktop may show 200 ms at most")
        self.wait_locked_again(sampler)

        # Keys go to the new lock screen, not around it: a wrong password keeps the lock.
        self.desktop.type_text("wrong1")
        self.desktop.key("Return")
        self.locker.wait_log("Bad Password entered to exit Brivak: ")  # the user's name only, never the guess
        self.assertTrue(sampler.all_covered())
        self.unlock()
        wait_for(lambda: "brivak3-watchdog: lock ended" in self.output(), 10, what="the watchdog's unlock")

    def test_a_stop_request_while_locked_hands_the_lock_over_to_the_next_start(self):
        # Another program's hook, installed before the watchdog's: it sees what the watchdog lets by.
        spy = KeySpy(self.prefix, self.locker.bin_dir)
        self.addCleanup(spy.close)
        first, sampler = self.lock()
        stopper = self.locker.start("/r")
        samples = [(time.monotonic(), sampler.red_samples())]
        while first.poll() is None or stopper.poll() is None:
            samples.append((time.monotonic(), sampler.red_samples()))
            self.assertLess(samples[-1][0] - samples[0][0], 60, "the stop request and the locked instance end")
        end = time.monotonic() + 0.5
        while time.monotonic() < end:
            samples.append((time.monotonic(), sampler.red_samples()))
        self.assertEqual(exposure(samples), 0.0, "the screens stay covered after the stop")
        self.assertIn("brivak3-watchdog: hand-over while locked; screens covered, input held", self.output())
        self.assertEqual(self.programs("brivak3.exe"), [], "within the wait the watchdog starts nothing itself")
        # Meanwhile the watchdog holds the keys: the spy sees none of them, not even letters. The
        # last key is let through once the next lock holds, and shows that the spy was listening.
        before = len(spy.seen())
        for keys in ("q", "alt+Tab", "super", "ctrl+Escape", "Return"):
            self.desktop.key(keys)

        # The next start (the update script's) locks again, takes the input over and unlocks as usual.
        self.locker.start_locker("-tray")
        wait_for(lambda: "input handed over" in self.output(), 30, what="the hand-over of the input")
        self.locker.wait_log("Brivak was stopped while locked: locking again.")
        self.assertTrue(sampler.all_covered())
        self.desktop.key("w")
        wait_for(lambda: ord("W") in spy.seen()[before:], 10, what="the spy seeing a letter under the new lock")
        self.assertEqual(spy.seen()[before:], [ord("W")], "keys got past the watchdog's hook while it held")
        self.desktop.key("BackSpace")
        self.unlock()

    def reg_value(self, key, name):
        """The DWORD `name` under `key` as an int, None when absent."""
        result = subprocess.run(["wine", "reg", "query", key, "/v", name], env=self.prefix.env(),
                                capture_output=True, text=True, timeout=60)
        for line in result.stdout.splitlines():
            fields = line.split()
            if len(fields) == 3 and fields[0] == name and fields[1] == "REG_DWORD":
                return int(fields[2], 16)
        return None

    def policies(self):
        return {"DisableTaskMgr": self.reg_value(SYSTEM_KEY, "DisableTaskMgr"),
                "DisableLockWorkstation": self.reg_value(SYSTEM_KEY, "DisableLockWorkstation"),
                "NoLogoff": self.reg_value(EXPLORER_KEY, "NoLogoff")}

    def set_policies(self, values):
        for name, value in values.items():
            key = EXPLORER_KEY if name == "NoLogoff" else SYSTEM_KEY
            if value is None:
                subprocess.run(["wine", "reg", "delete", key, "/v", name, "/f"], env=self.prefix.env(),
                               capture_output=True, timeout=60)
            else:
                self.prefix.run("wine", "reg", "add", key, "/v", name, "/t", "REG_DWORD", "/d", str(value), "/f")

    def test_a_policy_record_left_by_a_kill_is_restored_at_the_next_start(self):
        # The administrator's own task-manager policy, one policy off, one absent.
        originals = {"DisableTaskMgr": 1, "DisableLockWorkstation": 0, "NoLogoff": None}
        self.set_policies(originals)
        self.addCleanup(self.set_policies, dict.fromkeys(originals))
        self.assertEqual(self.policies(), originals)
        record = os.path.join(self.locker.app_data, "policies.state")

        proc, sampler = self.lock("-secure")
        wait_for(lambda: self.policies() == {"DisableTaskMgr": 1, "DisableLockWorkstation": 1, "NoLogoff": 1}, 20,
                 what="the secure lock's policies")
        self.assertTrue(os.path.exists(record), "the originals are recorded while locked")
        self.kill_and_sample(proc, "taskkill /F", sampler)
        self.assertTrue(os.path.exists(record), "a kill leaves the record behind")

        # The watchdog's start restores the record first, then locks again from the saved state.
        wait_for(lambda: "Restoring the desktop settings a lock left changed..." in self.output(), 60,
                 what="the next start restoring the record")
        self.wait_locked_again(sampler)
        self.unlock()
        wait_for(lambda: self.policies() == originals, 20, what="the originals back after the unlock")
        wait_for(lambda: not os.path.exists(record), 10, what="the record to go")


if __name__ == "__main__":
    unittest.main()
