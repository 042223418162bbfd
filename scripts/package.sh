#!/usr/bin/env bash
# Builds the Debian package brivak_<version>_amd64.deb from the optimised build (the release preset,
# build/release: only the three programs are built, and a release build already there is reused)
# and checks it: the file list, and the unpacked brivak3 under Xvfb reaching the tray and answering
# /query on loopback (inside a network namespace of its own, since the locker binds its fixed
# ports). Prints the package's path.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh release brivak3 brivak3-watchdog brivakmanager
rm -f build/release/package/brivak_*.deb
(cd build/release && cpack -G DEB >/dev/null)
deb=$(ls build/release/package/brivak_*_amd64.deb)
unshare -n bash -c "ip link set lo up && /usr/bin/python3 tests/package/check_package.py '$deb'"
echo "$deb"
