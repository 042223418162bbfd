"""The console's figures with many simulated lockers on 127.0.0.0/8 (tests/integration/locker_sim.py):
the headless brivakmanager serves the console, headless Chromium (tests/web/console_bench.js)
signs in with an empty list, then the manager discovers the lockers while the browser measures the
time to the first rows, the time until every locker is listed with its status and the longest
frame meanwhile; then a reload with the whole list (first contentful paint, first rows).
Usage: console_bench.py --manager path/to/brivakmanager [--count 5000] [--udptimeout 1000]
(playwright-core must be installed in tests/web: tests/web/run-web-tests.sh does it)."""
import argparse
import json
import os
import resource
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
WEB = os.path.join(HERE, "..", "web")
sys.path.insert(0, os.path.join(HERE, "..", "integration"))

from harness import wait_for, wait_ports_free  # noqa: E402
from locker_sim import LockerSimulator  # noqa: E402
from manager_harness import MANAGER_USER, HeadlessManager  # noqa: E402

PASSWORD = "bench-pass"


def web_port(manager):
    def port():
        for line in manager.lines():
            if line.startswith("Web server listening on port "):
                return line[len("Web server listening on port "):].rstrip(".")
        return None
    return wait_for(port, 30, what="the web server")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--manager", required=True)
    parser.add_argument("--count", type=int, default=5000)
    parser.add_argument("--udptimeout", type=int, default=1000)
    args = parser.parse_args()
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, max(soft, args.count + 2048)), hard))
    os.environ["BRIVAKMANAGER"] = args.manager
    wait_ports_free()
    with LockerSimulator(args.count):
        manager = HeadlessManager(PASSWORD, settings={"udptimeout": str(args.udptimeout), "enablewebserver": "1",
                                                      "webserverport": "0"},
                                  extra_args=["-eventport", "0", "-nodiscover"])
        try:
            manager.wait_output("Brivak Manager v0.48 ready.")
            base = f"http://127.0.0.1:{web_port(manager)}"
            config = {"base": base, "user": MANAGER_USER, "password": PASSWORD, "count": args.count}
            browser = subprocess.Popen(["node", os.path.join(WEB, "console_bench.js"), json.dumps(config)],
                                       cwd=WEB, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
            try:
                if browser.stdout.readline().strip() != "READY":
                    raise AssertionError("the browser did not sign in")
                go = time.time() * 1000
                manager.send("discover")
                browser.stdin.write("GO\n")
                browser.stdin.flush()
                result = json.loads(browser.stdout.readline())
                browser.wait(timeout=60)
            finally:
                if browser.poll() is None:
                    browser.kill()
                    browser.wait()
            if "error" in result:
                raise AssertionError(result["error"])
            print(f"console, {args.count} lockers (listening window {args.udptimeout} ms):")
            print(f"  first rows after the discovery started: {result['firstRowsEpochMs'] - go:.0f} ms")
            print(f"  every locker listed with its status:    {result['everyStatusEpochMs'] - go:.0f} ms")
            print(f"  longest frame while statuses arrived:   {result['longestFrameMs']:.0f} ms"
                  f" (longest task {result['longestTaskMs']:.0f} ms; list read {result['listReads']} times)")
            print(f"  rows in the page (of {args.count}):        {result['rowsInPage']}")
            print(f"  reload with the whole list: first contentful paint {result['reloadFirstContentfulPaintMs']:.0f} ms,"
                  f" first rows {result['reloadFirstRowsMs']:.0f} ms")
            manager.stop()
        finally:
            manager.close()


if __name__ == "__main__":
    main()
