"""The Windows locker's test desktop and programs: an Xorg server with the dummy driver and two
1280x1024 outputs side by side (Wine sees two monitors there, where it sees one on Xvfb), a fresh
Wine prefix per test module, and brivak3.exe run in it with its settings in the prefix's registry.
The tests run in a network namespace of their own (test-win64.sh starts them under unshare -n), so
the fixed ports and the loopback are theirs."""
import os
import shutil
import socket
import subprocess
import tempfile
import time

from desktop import Desktop
from harness import MONTHS, sha1_hex, stop_process, wait_for

DUMMY_CONFIG = """
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0 - 1000.0
  VertRefresh 5.0 - 200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 2560 1024
  EndSubSection
EndSection
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
"""


class DummyDesktop(Desktop):
    """Desktop's pixels and input on an Xorg dummy server: MonL (DUMMY0, primary) and MonR (DUMMY1)
    side by side, red root, no window manager. No X tray either: Wine draws a notification area of its
    own at the top left (the programs' icons, and their balloons below it), which is Wine's desktop,
    not the lock's. (An X tray host is no help here: without a window manager, Wine's desktop
    process stalls two seconds docking each icon, and the programs that talk to it with it.)"""

    # left, top, width, height: the icons' strip and, below it, the balloon that an unlock shows
    # ("Double click or press ... to lock.", about 255 by 55 pixels under the strip)
    WINE_TRAY_AREA = (0, 0, 300, 120)

    def start(self, timeout=30.0):
        self.dir = tempfile.mkdtemp(prefix="brivak-xorg-")
        config = os.path.join(self.dir, "xorg.conf")
        with open(config, "w", encoding="ascii") as f:
            f.write(DUMMY_CONFIG)
        read_fd, write_fd = os.pipe()
        self.proc = subprocess.Popen(
            ["Xorg", "-displayfd", str(write_fd), "-config", config, "-noreset", "-nolisten", "tcp",
             "-logfile", os.path.join(self.dir, "xorg.log")],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        number = b""
        deadline = time.monotonic() + timeout
        try:
            while not number.endswith(b"\n"):
                if time.monotonic() > deadline or self.proc.poll() is not None:
                    raise AssertionError("Xorg (dummy driver) did not start: see " + self.dir)
                number += os.read(read_fd, 16)
        finally:
            os.close(read_fd)
        self.display = ":" + number.decode().strip()
        self.run("xrandr", "--newmode", "w1280", "108.00", "1280", "1328", "1440", "1688", "1024", "1025",
                 "1028", "1066", "+hsync", "+vsync")
        for output in ("DUMMY0", "DUMMY1"):
            self.run("xrandr", "--addmode", output, "w1280")
        self.run("xrandr", "--output", "DUMMY0", "--mode", "w1280", "--pos", "0x0", "--primary",
                 "--output", "DUMMY1", "--mode", "w1280", "--pos", "1280x0")
        # Wine reads the monitors once, when its desktop process starts: both must be there by then.
        wait_for(lambda: b"Monitors: 2" in self.run("xrandr", "--listmonitors").stdout, 10,
                 what="the two monitors of the dummy server")
        self.run("xsetroot", "-solid", "red")
        return self

    def uncovered(self):
        """True when the whole desktop shows again, Wine's notification area aside."""
        shot = self.screenshot()
        width, height, _ = shot
        _, _, w, h = self.WINE_TRAY_AREA
        outside = self.red_pixels(shot) - self.red_pixels(shot, self.WINE_TRAY_AREA)
        return outside == width * height - w * h

    def stop(self):
        super().stop()
        shutil.rmtree(getattr(self, "dir", ""), ignore_errors=True)


class WinePrefix:
    """A fresh Wine prefix in a temporary folder; `close` ends its server and removes it."""

    def __init__(self, display):
        self.path = tempfile.mkdtemp(prefix="brivak-wine-")
        self.display = display
        self.run("wine", "wineboot", "--init", timeout=300)

    def env(self):
        env = dict(os.environ)
        env.update(WINEPREFIX=self.path, WINEARCH="win64", WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=",
                   DISPLAY=self.display)
        return env

    def run(self, *argv, timeout=60):
        return subprocess.run(list(argv), env=self.env(), check=True, timeout=timeout, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)

    def set_values(self, key, values):
        """Writes string values under HKEY_CURRENT_USER\\<key>."""
        for name, value in values.items():
            self.run("wine", "reg", "add", "HKCU\\" + key, "/v", name, "/t", "REG_SZ", "/d", str(value), "/f")

    def user_folder(self):
        return os.path.join(self.path, "drive_c", "users", os.environ.get("USER", "root"))

    def close(self):
        subprocess.run(["wineserver", "-k"], env=self.env(), check=False, timeout=60)
        shutil.rmtree(self.path, ignore_errors=True)


class WineLocker:
    """brivak3.exe (and brivak3-watchdog.exe) copied into a folder of the prefix, with a single-user registry whose administrator
    password is `password` and whose layout is the shipped simple.ini."""

    def __init__(self, prefix, password, **security):
        self.prefix = prefix
        self.bin_dir = os.path.join(prefix.path, "drive_c", "brivak")
        os.makedirs(self.bin_dir, exist_ok=True)
        built = os.environ["BRIVAK3_EXE"]
        self.exe = os.path.join(self.bin_dir, "brivak3.exe")
        shutil.copy2(built, self.exe)
        # Its watchdog beside it, as installed.
        watchdog = os.path.join(os.path.dirname(built), "brivak3-watchdog.exe")
        if os.path.exists(watchdog):
            shutil.copy2(watchdog, os.path.join(self.bin_dir, "brivak3-watchdog.exe"))
        shutil.copytree(os.path.join(os.path.dirname(built), "layouts"), os.path.join(self.bin_dir, "layouts"),
                        dirs_exist_ok=True)
        self.app_data = os.path.join(prefix.user_folder(), "AppData", "Roaming", "Brivak 3.0")
        layout = "C:\\users\\{}\\AppData\\Roaming\\Brivak 3.0\\layouts\\slf\\simple.ini".format(
            os.environ.get("USER", "root"))
        prefix.set_values("Brivak 3.0\\Settings", {"firstRun": "0"})
        prefix.set_values("Brivak 3.0\\General", {"LayoutMode": "0", "LayoutFile": layout})
        prefix.set_values("Brivak 3.0\\Security", {"passwordHash": sha1_hex(password), "MasterIP": "127.0.0.1",
                                                   "multiUser": "0", "allowRemoteUnlocking": "0", **security})
        self.procs = []

    def start(self, *args):
        out = open(os.path.join(self.bin_dir, f"out-{len(self.procs)}.txt"), "wb")
        proc = subprocess.Popen(["wine", self.exe, *args], env=self.prefix.env(), stdout=out,
                                stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        proc.out_path = out.name
        out.close()
        self.procs.append(proc)
        return proc

    def output(self, proc):
        with open(proc.out_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def start_locker(self, *args, timeout=60):
        proc = self.start(*args)
        wait_for(lambda: "Connectivity established" in self.output(proc) or proc.poll() is not None, timeout,
                 what="the locker's connectivity self-test")
        if proc.poll() is not None:
            raise AssertionError("brivak3.exe did not start:\n" + self.output(proc))
        return proc

    def log_texts(self):
        """Today's day log without the "[time] " stamps."""
        t = time.localtime()
        path = os.path.join(self.app_data, "Logs", f"{MONTHS[t.tm_mon - 1]}-{t.tm_mday:02d}-{t.tm_year % 100:02d}.txt")
        try:
            with open(path, "rb") as f:
                lines = f.read().decode("utf-8", "replace").split("\r\n")
        except FileNotFoundError:
            return []
        return [line.split("] ", 1)[1] if line.startswith("[") and "] " in line else line for line in lines]

    def wait_log(self, text, timeout=15):
        return wait_for(lambda: text in self.log_texts(), timeout, what=f"log line {text!r}")

    def close(self):
        for proc in self.procs:
            stop_process(proc, timeout=10)
        self.procs = []


def private_loopback():
    """Brings up the loopback of the test's own network namespace; refuses to run in the machine's
    (the locker binds its fixed ports on every address)."""
    if [name for _, name in socket.if_nameindex()] != ["lo"]:
        raise AssertionError("run the Windows tests in a network namespace of their own (unshare -n)")
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)


class KeySpy:
    """Another program's low-level keyboard hook (KEYSPY_EXE) in `prefix`, writing the virtual keys
    it sees into `folder`/keys.txt. Hooks run newest first: one installed before the lock's sees
    only what the lock lets through."""

    def __init__(self, prefix, folder):
        self.path = os.path.join(folder, "keys.txt")
        self.proc = subprocess.Popen(["wine", os.environ["KEYSPY_EXE"], "Z:" + self.path.replace("/", "\\")],
                                     env=prefix.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: "ready" in self._words(), 30, what="the key spy's hook")

    def _words(self):
        try:
            with open(self.path, encoding="ascii") as f:
                return f.read().split()
        except FileNotFoundError:
            return []

    def seen(self):
        """The virtual keys seen so far, in order."""
        return [int(k) for k in self._words() if k.isdigit()]

    def close(self):
        self.proc.kill()
        self.proc.wait()
