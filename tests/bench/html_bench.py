#!/usr/bin/env python3
"""Times the HTML lock screen on a private two-monitor X desktop (Xvfb, no window manager): from an
HTTP /lock until every monitor is covered and until the layout page has painted (its colour shows
on the primary monitor), for each lock of one run (the first starts the browser engine); and the
resident memory of brivak3 in the tray before the first lock, while locked with the page, and in
the tray after the locks (the engine's own processes are printed apart).

Usage: html_bench.py --brivak3 PATH [--rounds 3]"""
import os
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "integration"))

from desktop import MONITORS, PixelSampler, wait_uncovered  # noqa: E402
from harness import descendant_pids, http_get, query_text, sha1_hex  # noqa: E402
from lock_bench import start_bench_desktop  # noqa: E402

PASSWORD = "bench html pass"
PAGE_RGB = 0x2255AA
PAGE = ("<!DOCTYPE html><html><head><meta charset='utf-8'><style>body{margin:0;background:#2255aa;"
        "color:#fff;font:24px sans-serif}</style></head><body><p>%COMPUTERNAME% %TIME%</p>"
        "<form name='f' action='http://127.0.0.1:8777/unlock'><input type='password' name='s_password'>"
        "</form></body></html>")


def rss_kb(pid):
    with open(f"/proc/{pid}/status", encoding="ascii") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def wait_until(done, timeout=30.0):
    deadline = time.monotonic() + timeout
    while not done():
        if time.monotonic() > deadline:
            raise SystemExit("html_bench: timed out")


def settle_rss(pid, seconds=3.0):
    """The RSS once the program has been quiet for a moment."""
    time.sleep(seconds)
    return rss_kb(pid)


def main():
    args, desktop, box = start_bench_desktop(default_rounds=3)
    sampler = None
    try:
        page_dir = tempfile.mkdtemp(dir=box.root)
        layout = os.path.join(page_dir, "bench.html")
        with open(layout, "w", encoding="utf-8") as f:
            f.write(PAGE)
        box.write_registry({
            "Settings": {"firstRun": "0"},
            "General": {"LayoutMode": "1", "LayoutFile": layout},
            "Messages": {"promptForAwayMsg": "0"},
            "Security": {"passwordHash": sha1_hex(PASSWORD), "multiUser": "0", "MasterIP": "127.0.0.1"},
        })
        proc = box.start_locker("-tray")
        sampler = PixelSampler(desktop.display)
        _, left, top, width, height = MONITORS[0]
        probe = (left + width // 2, top + height // 3)
        creds = query_text(s_username="", s_password=PASSWORD)
        tray_kb = settle_rss(proc.pid)
        print(f"brivak3 RSS in the tray before the first lock: {tray_kb / 1024:.1f} MB", flush=True)
        locked_kb = None
        for n in range(args.rounds):
            start = time.monotonic()
            http_get("/lock?" + creds)
            wait_until(sampler.all_covered)
            covered = time.monotonic() - start
            wait_until(lambda: sampler.pixel(*probe) == PAGE_RGB)
            painted = time.monotonic() - start
            print(f"lock {n + 1}: /lock -> covered {covered * 1000:.0f} ms, -> page painted {painted * 1000:.0f} ms",
                  flush=True)
            if locked_kb is None:
                locked_kb = settle_rss(proc.pid)
                engine_kb = sum(rss_kb(p) for p in descendant_pids(proc.pid))
                print(f"brivak3 RSS while locked with the page: {locked_kb / 1024:.1f} MB "
                      f"(the engine's processes: {engine_kb / 1024:.1f} MB)", flush=True)
            http_get("/unlock?" + creds)
            wait_uncovered(desktop)
            deadline = time.monotonic() + 30
            while "<status>Unlocked</status>" not in http_get("/query?" + creds).body:
                if time.monotonic() > deadline:
                    raise SystemExit("html_bench: the locker did not report Unlocked")
                time.sleep(0.02)
        print(f"brivak3 RSS in the tray after the locks: {settle_rss(proc.pid) / 1024:.1f} MB", flush=True)
    finally:
        if sampler:
            sampler.close()
        box.close()
        desktop.stop()


if __name__ == "__main__":
    main()
