#!/usr/bin/env bash
# The Windows cross build (preset win64: mingw-w64, toolchain cmake/mingw-w64.cmake) and its unit
# tests under Wine. Each test binary runs in a fresh Wine prefix made in a temporary folder (removed
# afterwards), on a private Xvfb (windows need a display), under time-outs. Prints the build and the
# Wine run times. Exits non-zero when the build or any test fails.
# Usage: scripts/test-win64.sh [GoogleTest arguments...]   (e.g. --gtest_filter='Win32*')
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${BRIVAK_JOBS:-$(nproc)}

start=$SECONDS
cmake --preset win64 >/dev/null
cmake --build --preset win64 -j "$jobs" --target unit_all brivakmanager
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
  failed=0
  for exe in build/win64/tests/unit_*.exe; do
    name=$(basename "$exe" .exe)
    log="$WINEPREFIX/$name.log"
    t=$SECONDS
    timeout 600 wine "$exe" "$@" >"$log" 2>&1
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
