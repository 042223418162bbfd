#!/usr/bin/env bash
# Runs every fuzz target of build/fuzz (ASan + UBSan + libFuzzer, built by scripts/test.sh) one
# after another for SECONDS each (default 600), one process at a time and at the lowest priority,
# and prints per target the executions per second, the coverage reached and whether it crashed.
# Crashing inputs are kept in OUT/<target>/ (default /tmp/brivak-fuzz). Usage:
#   scripts/fuzz-long.sh [SECONDS] [OUT] [TARGET...]
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
out=${2:-/tmp/brivak-fuzz}
shift 2 2>/dev/null || shift $#
src=$PWD
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=($(cd build/fuzz/tests/fuzz && ls -- *_fuzz))
fi
mkdir -p "$out/bin"
# The binaries are copied first, so that a rebuild of build/fuzz does not change a running round.
for t in "${targets[@]}"; do cp "build/fuzz/tests/fuzz/$t" "$out/bin/$t"; done
printf '%-22s %10s %8s %8s %10s %s\n' target seconds exec/s cov ft result >"$out/summary.txt"
for t in "${targets[@]}"; do
  work="$out/$t"
  mkdir -p "$work/corpus"
  seeds="$src/tests/fuzz/corpus/${t%_fuzz}"
  (cd "$work" && nice -n 19 "$out/bin/$t" -max_total_time="$seconds" -max_len=20000 -print_final_stats=1 \
     -artifact_prefix="$work/" "$work/corpus" "$seeds" >"$work/log.txt" 2>&1)
  rc=$?
  last=$(grep -E '^#[0-9]+' "$work/log.txt" | tail -1)
  execs=$(grep -oE 'stat::average_exec_per_sec: *[0-9]+' "$work/log.txt" | grep -oE '[0-9]+$')
  cov=$(sed -nE 's/.* cov: ([0-9]+).*/\1/p' <<<"$last")
  ft=$(sed -nE 's/.* ft: ([0-9]+).*/\1/p' <<<"$last")
  result=ok
  [ $rc -eq 0 ] || result="CRASH (rc $rc, see $work)"
  printf '%-22s %10s %8s %8s %10s %s\n' "$t" "$seconds" "${execs:-?}" "${cov:-?}" "${ft:-?}" "$result" >>"$out/summary.txt"
done
cat "$out/summary.txt"
