#!/usr/bin/env python3
"""Times the locked desktop's hardening on a private two-monitor X desktop (Xvfb, no window
manager, red root window):
- kill -9 of brivak3 while locked: how long the desktop shows afterwards (pixels of the root
  window sampled without pause for a second; the watchdog's covers lie beneath the lock screen, so
  the goal is none), and how long until the lock started again by the watchdog holds the input;
- a foreign window (override-redirect, as a notification bubble, and a plain one) mapped above
  the lock: how long until the lock is raised above it again (one pixel of the window sampled).
Prints median and p90 over the rounds.

Usage: hardening_bench.py --brivak3 PATH [--rounds 10]"""
import os
import shutil
import signal
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "integration"))

from desktop import MONITORS, ForeignWindow, PixelSampler, wait_covered  # noqa: E402
from harness import sha1_hex  # noqa: E402
from lock_bench import p90, start_bench_desktop  # noqa: E402

PASSWORD = "bench hardening pass"
GREEN = 0x00FF00
HANDED_OVER = "brivak3-watchdog: the new lock screen covers the screens; input handed over"


def until(done, timeout, what):
    deadline = time.monotonic() + timeout
    while not done():
        if time.monotonic() > deadline:
            raise SystemExit(f"hardening_bench: timed out waiting for {what}")
        time.sleep(0.005)


def main():
    args, desktop, box = start_bench_desktop(default_rounds=10)
    sampler = None
    try:
        if not os.path.exists(box.watchdog_exe):
            raise SystemExit("hardening_bench: brivak3-watchdog is not built beside brivak3")
        shutil.copytree(os.path.join(HERE, "..", "..", "layouts"), os.path.join(box.bin_dir, "layouts"))
        box.write_registry({
            "Settings": {"firstRun": "0"},
            "General": {"LayoutMode": "0"},
            "Security": {"passwordHash": sha1_hex(PASSWORD), "multiUser": "0", "MasterIP": "127.0.0.1",
                         "idleLock": "0"},
        })
        first = box.start_locker()  # locks at once
        out = lambda: box.output(first)  # noqa: E731  (the watchdog and its restarts write here too)
        wait_covered(desktop, timeout=30)
        until(lambda: "brivak3-watchdog: lock begins, screens covered" in out(), 10, "the watchdog's covers")
        sampler = PixelSampler(desktop.display, per_axis=3)

        # Foreign windows first, on the lock brivak3 made itself.
        raise_times = []
        for n in range(args.rounds):
            for override in (True, False):
                _, left, top, width, height = MONITORS[n % len(MONITORS)]
                rect = (left + width // 4, top + height // 4, width // 2, height // 2)
                center = (rect[0] + rect[2] // 2, rect[1] + rect[3] // 2)
                window = ForeignWindow(desktop.display, rect, GREEN, override_redirect=override)
                start = time.monotonic()
                window.map_raised()
                # Polled every half millisecond: a busy loop would take the processor from the lock.
                while sampler.pixel(*center) == GREEN:
                    if time.monotonic() - start > 5:
                        raise SystemExit("hardening_bench: the lock was not raised above a foreign window")
                    time.sleep(0.0005)
                raise_times.append(time.monotonic() - start)
                window.close()

        # kill -9 of the locker, again and again: the watchdog starts the next one each time.
        exposures, held_times, intervals = [], [], []
        for n in range(args.rounds):
            victims = box.programs(box.exe)
            if len(victims) != 1:
                raise SystemExit(f"hardening_bench: {len(victims)} lockers running, expected one")
            handed = out().count(HANDED_OVER)
            killed = time.monotonic()
            os.kill(victims[0], signal.SIGKILL)
            # The screen sampled without pause for a second, and until the new lock holds the input
            # (the console looked at every 10 ms).
            samples, held, looked = [], None, killed
            while time.monotonic() - killed < 1.0 or held is None:
                now = time.monotonic()
                samples.append((now, sampler.red_samples()))
                if held is None and now - looked >= 0.01:
                    looked = now
                    if out().count(HANDED_OVER) > handed:
                        held = now - killed
                if now - killed > 30:
                    raise SystemExit("hardening_bench: the new lock did not take the input")
            shown = sum(t_next - t for (t, red), (t_next, _) in zip(samples, samples[1:]) if red)
            exposures.append(shown)
            intervals += [b[0] - a[0] for a, b in zip(samples, samples[1:])]
            held_times.append(held)
            until(sampler.all_covered, 10, "the new lock to cover")
            print(f"round {n + 1}: desktop shown {shown * 1000:.1f} ms over {len(samples)} samples, "
                  f"new lock holds after {held_times[-1] * 1000:.0f} ms", flush=True)

        for name, values in (("foreign map -> lock above it again", raise_times),
                             ("kill -9 -> desktop shown", exposures),
                             ("kill -9 -> new lock holds the input", held_times)):
            print(f"{name}: median {statistics.median(values) * 1000:.1f} ms, "
                  f"p90 {p90(values) * 1000:.1f} ms, max {max(values) * 1000:.1f} ms over {len(values)} rounds")
        print(f"(screen samples after kill -9: every {statistics.median(intervals) * 1000:.2f} ms (median), "
              f"{max(intervals) * 1000:.1f} ms apart at most)")
    finally:
        if sampler:
            sampler.close()
        box.close()
        desktop.stop()


if __name__ == "__main__":
    main()
