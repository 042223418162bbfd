#!/usr/bin/env bash
# The Windows cross build (preset win64: mingw-w64, toolchain cmake/mingw-w64.cmake) and its unit
# tests under Wine. Each test binary runs in a fresh Wine prefix made in a temporary folder (removed
# afterwards), on a private Xvfb (windows need a display), under time-outs. Prints the build and the
# Wine run times. Exits non-zero when the build or any test fails.
# Then the Wine integration tests of brivak3.exe and brivakmanager.exe (tests/integration/test_win_*.py),
# and the installer: built by scripts/build-msi.sh, its tables read with msiinfo, installed and
# removed under Wine (tests/integration/test_win_msi.py).
# Usage: scripts/test-win64.sh [GoogleTest arguments...]   (e.g. --gtest_filter='Win32*')
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${BRIVAK_JOBS:-$(nproc)}

start=$SECONDS
cmake --preset win64 >/dev/null
cmake --build --preset win64 -j "$jobs" --target unit_all brivakmanager brivak3 brivak3-watchdog keyspy recordargs trayclick windowtext powrprof_standin devicechange powerbroadcast recordsaver previewhost
echo "win64: build took $((SECONDS - start)) s"

prefix=$(mktemp -d "${TMPDIR:-/tmp}/brivak-wine-XXXXXX")
export WINEPREFIX="$prefix" WINEARCH=win64 WINEDEBUG=-all
# No Mono and no Gecko: wineboot would otherwise offer to install them.
export WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k >/dev/null 2>&1 || true  # this prefix's server only
  rm -rf "$prefix"
}
trap cleanup EXIT

start=$SECONDS
# Every binary's own output is kept; a passing run shows GoogleTest's summary, a failing one all of it.
tests/unit/x11/run-with-xvfb.sh bash -c '
  set -uo pipefail
  timeout 300 wine wineboot --init >/dev/null 2>&1 || { echo "win64: wineboot failed"; exit 1; }
  # The first start of the prefix is over only when its processes have ended: until then its service
  # manager keeps its database locked (the Task Scheduler service of the start-up tests would not start).
  timeout 120 wineserver -w
  failed=0
  # The keyboard hook tests send input with SendInput and run in a process of their own: after the
  # power, drive and saver tests in the same process, Wine 8 stopped delivering injected keys to
  # low-level hooks altogether (neither hook saw a key; each group alone passes).
  own="Win32InputGuard.*"
  for exe in build/win64/tests/unit_*.exe; do
    name=$(basename "$exe" .exe)
    log="$WINEPREFIX/$name.log"
    t=$SECONDS
    if [[ $name == unit_win32 ]]; then
      timeout 600 wine "$exe" --gtest_filter="-$own" "$@" >"$log" 2>&1 &&
        timeout 600 wine "$exe" --gtest_filter="$own" "$@" >>"$log" 2>&1
    else
      timeout 600 wine "$exe" "$@" >"$log" 2>&1
    fi
    status=$?
    echo "== $name under Wine: exit $status, $((SECONDS - t)) s"
    if [[ $status -eq 0 ]]; then
      sed -n "/^\[==========\] .* ran\./,\$p" "$log"
    else
      cat "$log"
      failed=1
    fi
  done
  exit $failed
' run-win64 "$@"
echo "win64: Wine prefix and test run took $((SECONDS - start)) s"

start=$SECONDS
msi=$(scripts/build-msi.sh | tail -n 1)
echo "win64: installer $msi built in $((SECONDS - start)) s"

# The Windows programs under Wine (the locker on a two-monitor Xorg dummy desktop, the manager and
# the installer on Xvfb), each module in a network namespace of its own (its fixed ports and
# loopback are the test's); one Wine prefix per test module.
start=$SECONDS
netns=(unshare -n)
[[ $(id -u) -eq 0 ]] || netns=(unshare -rn)
failed=0
for module in test_win_lock test_win_failclosed test_win_admin test_win_manager test_win_msi test_win_notes test_win_system test_win_startup test_win_tray; do
  (cd tests/integration &&
     BRIVAK3_EXE="$PWD/../../build/win64/proj/brivak3.exe" KEYSPY_EXE="$PWD/../../build/win64/tests/keyspy.exe" BRIVAK_SCREENSHOTS="$PWD/../../build/win64/screenshots" \
     BRIVAKMANAGER_EXE="$PWD/../../build/win64/manager/brivakmanager.exe" RECORDARGS_EXE="$PWD/../../build/win64/tests/recordargs.exe" TRAYCLICK_EXE="$PWD/../../build/win64/tests/trayclick.exe" \
     WINDOWTEXT_EXE="$PWD/../../build/win64/tests/windowtext.exe" \
     BRIVAK_MSI="$PWD/../../$msi" POWRPROF_STANDIN="$PWD/../../build/win64/tests/standin/powrprof.dll" DEVICECHANGE_EXE="$PWD/../../build/win64/tests/devicechange.exe" POWERBROADCAST_EXE="$PWD/../../build/win64/tests/powerbroadcast.exe" \
     RECORDSAVER_SCR="$PWD/../../build/win64/tests/recordsaver.scr" PREVIEWHOST_EXE="$PWD/../../build/win64/tests/previewhost.exe" \
       timeout 600 "${netns[@]}" python3 -m unittest -v "$module") || failed=1
done
echo "win64: Wine integration tests took $((SECONDS - start)) s"
exit $failed
