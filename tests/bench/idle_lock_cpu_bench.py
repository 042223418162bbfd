#!/usr/bin/env python3
"""brivak3's processor use while a lock stands and nobody types: the real program on a private
two-monitor X desktop (Xvfb, no window manager), locked at its start with the shipped SLF layout,
the bar's system panel shown (its one-second tick, the clocks of the layout) and the layout file
watched. After the lock screen has settled, the program's user and system time (/proc/<pid>/stat)
is read at the start and the end of the measured span, and that of its helper processes (the bar's
browser engine, the watchdog) beside it; prints the shares of one core and the resident memory. The lock is then ended with the password.

Usage: idle_lock_cpu_bench.py --brivak3 PATH [--seconds 60]"""
import argparse
import os
import shutil
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "integration"))

from desktop import Desktop, wait_covered, wait_uncovered  # noqa: E402
from harness import Sandbox, descendant_pids, sha1_hex, wait_for  # noqa: E402

PASSWORD = "bench idle pass"


def cpu_seconds(pid):
    """User plus system time of the process so far, in seconds (0 when it is gone)."""
    try:
        with open(f"/proc/{pid}/stat", encoding="ascii") as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except OSError:
        return 0.0
    # After the command's closing parenthesis: state is field 3, utime 14 and stime 15 (1-based).
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def family_cpu_seconds(pid):
    """The program's own time, and the time of its helper processes (the browser engine's)."""
    return cpu_seconds(pid), {child: cpu_seconds(child) for child in descendant_pids(pid)}


def resident_mib(pid):
    with open(f"/proc/{pid}/status", encoding="ascii") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--brivak3", required=True)
    parser.add_argument("--seconds", type=float, default=60.0)
    args = parser.parse_args()
    os.environ["BRIVAK3"] = os.path.abspath(args.brivak3)

    desktop = Desktop().start()
    box = Sandbox(display=desktop.display)
    try:
        shutil.copytree(os.path.join(HERE, "..", "..", "layouts"), os.path.join(box.bin_dir, "layouts"))
        # The bar's page beside the program, as an installation has it (the first start copies it).
        shutil.copy(os.path.join(HERE, "..", "..", "data", "minibrowser.html"), box.bin_dir)
        box.write_registry({
            "Settings": {"firstRun": "0"},
            "General": {"LayoutMode": "0", "ShowSysInfoPanel": "1"},
            "Advanced": {"ScanForLayoutChanges": "1"},
            "Security": {"passwordHash": sha1_hex(PASSWORD), "multiUser": "0", "MasterIP": "127.0.0.1"},
        })
        proc = box.start_locker()
        wait_covered(desktop, timeout=30)
        wait_for(lambda: "Drawing the screen..." in box.output(proc), 20, what="the end of the start-up")
        # The start-up's own work (fonts, the first paint, the grabs) is over before the span starts.
        settle = time.monotonic() + 5
        while time.monotonic() < settle:
            time.sleep(0.2)
        (start_cpu, start_children), start = family_cpu_seconds(proc.pid), time.monotonic()
        end = start + args.seconds
        while time.monotonic() < end:
            time.sleep(min(1.0, max(0.0, end - time.monotonic())))
            if proc.poll() is not None:
                raise SystemExit("idle_lock_cpu_bench: brivak3 ended during the measurement")
        (end_cpu, end_children), elapsed = family_cpu_seconds(proc.pid), time.monotonic() - start
        used = end_cpu - start_cpu
        helpers = sum(t - start_children.get(child, 0.0) for child, t in end_children.items())
        rss = resident_mib(proc.pid)
        print(f"locked and idle, panel shown: brivak3 {used:.2f} s of processor time in {elapsed:.1f} s = "
              f"{100.0 * used / elapsed:.2f} % of one core; its {len(end_children)} helper processes (browser "
              f"engine, watchdog) {100.0 * helpers / elapsed:.2f} %; brivak3's resident memory {rss:.1f} MiB", flush=True)
        desktop.type_text(PASSWORD)
        desktop.key("Return")
        wait_uncovered(desktop, timeout=30)
    finally:
        box.close()
        desktop.stop()


if __name__ == "__main__":
    main()
