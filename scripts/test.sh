#!/usr/bin/env bash
# Installs what is missing, checks the layering, builds, and runs the whole test suite: unit and
# integration tests with AddressSanitizer and UBSan, the unit tests and the integration tests of the
# programs' own threads again with ThreadSanitizer, a short bounded run of the fuzz targets (whose
# clang build also puts the annotated locks of the non-Qt libraries under the thread-safety
# analysis), the Debian package with its checks, and the Windows cross build with its unit tests
# under Wine. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

scripts/setup.sh

echo "== build hygiene: layering"
scripts/check-layering.py
echo "== build hygiene: clang-format of the changed lines"
scripts/check-format.sh

echo "== unit and integration tests (ASan, UBSan)"
scripts/build.sh dev
ctest --preset dev -j "$jobs"

echo "== unit tests (ThreadSanitizer)"
scripts/build.sh tsan unit_all
ctest --preset tsan -L unit -LE qt -j "$jobs"
echo "== integration tests of the programs' own threads (ThreadSanitizer)"
scripts/build.sh tsan brivak3 brivak3-watchdog brivakmanager
ctest --preset tsan -L threads

echo "== fuzz targets (libFuzzer, bounded); the non-Qt libraries under Clang's thread-safety analysis"
cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DBRIVAK_FUZZ=ON \
  -DBRIVAK_THREAD_SAFETY=ON >/dev/null
cmake --build build/fuzz -j "$jobs" --target fuzz_all brivak_common brivak_common_net brivak_platform_linux \
  brivak_platform_x11 brivak_platform_fake brivak3_core brivak3_net brivak3_app brivakmanager_core \
  brivakmanager_net brivakmanager_app
ctest --test-dir build/fuzz -L fuzz --output-on-failure

echo "== Debian package (release build of the programs only)"
scripts/package.sh

echo "== Windows cross build (mingw-w64) and its unit tests under Wine"
scripts/test-win64.sh
