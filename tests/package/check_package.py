"""Checks the Debian package: its file list holds the programs under /usr/lib/brivak with links in
/usr/bin, the shipped layouts, the desktop entries and icons, the autostart entry, the manager's
systemd user unit and the README; and the brivak3 unpacked from it (dpkg-deb -x into a scratch
folder), run under a private Xvfb with a tray host of this script's own, docks its icon in the tray
and answers /query on loopback; and the brivakmanager unpacked from it makes its user list at the
first start, with a fresh HOME, and signs in with it (headless and in the window). Run it inside a network namespace of its own (scripts/package.sh
does): the locker binds its fixed ports.

Usage: check_package.py brivak_<version>_amd64.deb"""
import ctypes
import ctypes.util
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "integration"))
from desktop import Xvfb  # noqa: E402
from harness import LOOPBACK, http_get, query_text, sha1_hex, stop_process, wait_for  # noqa: E402

PASSWORD = "package pass"
EXPECTED = [
    "./usr/lib/brivak/brivak3", "./usr/lib/brivak/brivakmanager", "./usr/lib/brivak/brivak3-autostart",
    "./usr/lib/brivak/brivak3-watchdog", "./usr/lib/brivak/brivak3-browser.so",
    "./usr/bin/brivak3", "./usr/bin/brivakmanager",
    "./usr/lib/brivak/layouts/slf/simple.ini", "./usr/lib/brivak/htmlhelp/index.html",
    "./usr/share/applications/brivak3.desktop", "./usr/share/applications/brivakmanager.desktop",
    "./usr/share/icons/hicolor/scalable/apps/brivak3.svg",
    "./usr/share/icons/hicolor/scalable/apps/brivakmanager.svg",
    "./etc/xdg/autostart/brivak3.desktop", "./etc/xdg/autostart/brivak3-locked.desktop",
    "./usr/lib/systemd/user/brivakmanager.service",
    "./usr/share/doc/brivak/README.md",
]
LINKS = {"./usr/bin/brivak3": "../lib/brivak/brivak3", "./usr/bin/brivakmanager": "../lib/brivak/brivakmanager"}


def check_entries(root):
    """Every desktop entry and the systemd unit start a program the package holds, and every desktop
    entry's icon is in it."""
    entries = {"usr/share/applications/brivak3.desktop": "Exec", "usr/share/applications/brivakmanager.desktop": "Exec",
               "etc/xdg/autostart/brivak3.desktop": "Exec", "etc/xdg/autostart/brivak3-locked.desktop": "Exec",
               "usr/lib/systemd/user/brivakmanager.service": "ExecStart"}
    for entry, key in entries.items():
        with open(os.path.join(root, entry), encoding="utf-8") as f:
            values = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line and not line.startswith("#"))
        program = values[key].split()[0]
        path = program.lstrip("/") if program.startswith("/") else os.path.join("usr", "bin", program)
        if not os.access(os.path.join(root, path), os.X_OK):
            raise AssertionError(f"{entry} starts {program}, which the package does not hold")
        if key == "Exec":
            icon = os.path.join(root, "usr/share/icons/hicolor/scalable/apps", values["Icon"] + ".svg")
            if not os.path.isfile(icon):
                raise AssertionError(f"{entry} names the icon {values['Icon']}, which the package does not hold")
    print(f"package: the {len(entries)} entries start programs of the package")


def check_file_list(deb):
    listing = subprocess.run(["dpkg-deb", "-c", deb], check=True, capture_output=True, text=True).stdout
    entries = {}
    for line in listing.splitlines():
        name = line.split(None, 5)[5]
        target = None
        if " -> " in name:
            name, target = name.split(" -> ", 1)
        entries[name] = target
    missing = [path for path in EXPECTED if path not in entries]
    if missing:
        raise AssertionError(f"the package lacks {missing}:\n{listing}")
    for link, target in LINKS.items():
        if entries[link] != target:
            raise AssertionError(f"{link} points to {entries[link]!r}, not {target!r}")
    print(f"package: {len(entries)} entries, all expected files present")


class TrayHost:
    """Owns the X selection _NET_SYSTEM_TRAY_S0 (what makes a tray available to Qt) and records
    the dock requests that tray icons send to it."""

    def __init__(self, display):
        self.x = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XInternAtom.restype = ctypes.c_ulong
        self.x.XCreateSimpleWindow.restype = ctypes.c_ulong
        self.x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 4 + \
            [ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
        self.x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.x.XSetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
        self.x.XGetSelectionOwner.restype = ctypes.c_ulong
        self.x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x.XPending.argtypes = [ctypes.c_void_p]
        self.x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        self.x.XConnectionNumber.argtypes = [ctypes.c_void_p]
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.dpy = self.x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise AssertionError(f"cannot open display {display}")
        root = self.x.XDefaultRootWindow(self.dpy)
        self.window = self.x.XCreateSimpleWindow(self.dpy, root, 0, 0, 1, 1, 0, 0, 0)
        self.selection = self.x.XInternAtom(self.dpy, b"_NET_SYSTEM_TRAY_S0", 0)
        self.opcode = self.x.XInternAtom(self.dpy, b"_NET_SYSTEM_TRAY_OPCODE", 0)
        self.x.XSetSelectionOwner(self.dpy, self.selection, self.window, 0)
        if self.x.XGetSelectionOwner(self.dpy, self.selection) != self.window:
            raise AssertionError("could not own the tray selection")
        self.x.XFlush(self.dpy)

    def wait_dock_request(self, timeout):
        """The window id of the first icon that asks to dock (SYSTEM_TRAY_REQUEST_DOCK), or None."""
        event = (ctypes.c_long * 24)()
        fd = self.x.XConnectionNumber(self.dpy)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            while self.x.XPending(self.dpy):
                self.x.XNextEvent(self.dpy, ctypes.byref(event))
                # XClientMessageEvent: type, serial, send_event, display, window, message_type,
                # format, data.l[0..4]; type 33 is ClientMessage, opcode 0 is REQUEST_DOCK.
                if (event[0] & 0xffffffff) == 33 and event[5] == self.opcode and event[8] == 0:
                    return event[9]
            select.select([fd], [], [], max(0.0, deadline - time.monotonic()))
        return None


def check_run(deb):
    scratch = tempfile.mkdtemp(prefix="brivak-package-")
    xvfb = None
    proc = None
    try:
        subprocess.run(["dpkg-deb", "-x", deb, os.path.join(scratch, "root")], check=True)
        check_entries(os.path.join(scratch, "root"))
        exe = os.path.join(scratch, "root", "usr", "lib", "brivak", "brivak3")
        home = os.path.join(scratch, "home")
        registry = os.path.join(home, ".config", "brivak", "registry.ini")
        os.makedirs(os.path.dirname(registry), mode=0o700)
        with open(registry, "w", encoding="utf-8") as f:
            f.write("[Brivak 3.0\\Settings]\nfirstRun=0\n[Brivak 3.0\\General]\nLayoutMode=0\n"
                    f"[Brivak 3.0\\Security]\npasswordHash={sha1_hex(PASSWORD)}\nMasterIP={LOOPBACK}\n"
                    "multiUser=0\n")
        os.chmod(registry, 0o600)
        xvfb = Xvfb(1280, 1024).start()
        tray = TrayHost(xvfb.display)
        env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_") and k != "QT_QPA_PLATFORM"}
        env.update(HOME=home, DISPLAY=xvfb.display)
        # Never the machine's buses: the program finds none.
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        env["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=" + os.path.join(scratch, "no-system-bus")
        out_path = os.path.join(scratch, "out.txt")
        with open(out_path, "wb") as out:
            proc = subprocess.Popen([exe, "-tray"], env=env, stdout=out, stderr=subprocess.STDOUT,
                                    stdin=subprocess.DEVNULL)

        def output():
            with open(out_path, "rb") as f:
                return f.read().decode("utf-8", "replace")

        icon = tray.wait_dock_request(60)
        if icon is None:
            raise AssertionError("no tray icon asked to dock:\n" + output())
        print(f"package: brivak3 docked its tray icon (window 0x{icon:x})")
        wait_for(lambda: "Connectivity established" in output() or proc.poll() is not None, 60,
                 what="the locker's connectivity self-test")
        reply = http_get("/query?" + query_text(s_username="", s_password=PASSWORD))
        if reply.status != 200 or "<status>Unlocked</status>" not in reply.body:
            raise AssertionError(f"/query was not answered: {reply!r}\n" + output())
        print("package: brivak3 answered /query on loopback")
    finally:
        if proc:
            stop_process(proc)
        if xvfb:
            xvfb.stop()
        shutil.rmtree(scratch, ignore_errors=True)


def check_manager_first_start(deb):
    """The manager from the package with a fresh HOME (test_manager_first_start, run on the unpacked
    program): its user list made at the first start, headless on its input and in the window's
    dialog on a private Xvfb, and signed in with. A skipped case fails the check."""
    import unittest
    scratch = tempfile.mkdtemp(prefix="brivak-package-manager-")
    try:
        subprocess.run(["dpkg-deb", "-x", deb, os.path.join(scratch, "root")], check=True)
        os.environ["BRIVAKMANAGER"] = os.path.join(scratch, "root", "usr", "lib", "brivak", "brivakmanager")
        import test_manager_first_start
        suite = unittest.defaultTestLoader.loadTestsFromModule(test_manager_first_start)
        result = unittest.TextTestRunner(stream=sys.stdout, verbosity=2).run(suite)
        if not result.wasSuccessful() or result.skipped:
            raise AssertionError("the packaged manager's first start failed or was skipped")
        print("package: brivakmanager made its user list at the first start and signed in with it")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def main():
    deb = os.path.abspath(sys.argv[1])
    check_file_list(deb)
    check_run(deb)
    check_manager_first_start(deb)
    print("package: checks passed")


if __name__ == "__main__":
    main()
