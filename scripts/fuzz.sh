#!/usr/bin/env bash
# Fuzzes every parser of outside input with libFuzzer (clang, address and undefined-behaviour
# sanitizers). Builds the targets into build-fuzz/fuzz/, then runs each one on a working copy
# of its seed corpus (tests/fuzz/corpus/<target>/), four at a time, and prints per target the
# executions, executions per second, coverage and what it found.
#
#   bash scripts/fuzz.sh            a long run: FUZZ_SECONDS (default 300) per target
#   bash scripts/fuzz.sh --brief    a short run for CI: FUZZ_SECONDS (default 4) per target
#   bash scripts/fuzz.sh TARGET...  only these targets (names without "fuzz_")
#
# An input that crashes a target is kept as build-fuzz/findings/<target>/crash-* (also leaks,
# time-outs and out-of-memory inputs); the run then fails. Reproduce with
#   build-fuzz/fuzz/fuzz_<target> build-fuzz/findings/<target>/crash-...
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-300}
if [ "${1:-}" = "--brief" ]; then
  seconds=${FUZZ_SECONDS:-4}
  shift
fi
lanes=${FUZZ_JOBS:-4}

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DURNE_FUZZ=ON \
  -DURNE_TESTS=OFF -DURNE_BENCH=OFF -DURNE_SANITIZE=OFF >/dev/null
cmake --build build-fuzz -j "$lanes" >/dev/null

if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < <(cd build-fuzz/fuzz && ls fuzz_* | sed 's/^fuzz_//')
fi

work=$PWD/build-fuzz/run
rm -rf "$work"
mkdir -p "$work" build-fuzz/findings

run_one() {
  local t=$1
  local corpus=$work/corpus/$t findings=$PWD/build-fuzz/findings/$t
  rm -rf "$findings"
  mkdir -p "$corpus" "$findings"
  cp tests/fuzz/corpus/"$t"/* "$corpus"/ 2>/dev/null || true
  # A slow input is one that takes over 10 s; the sanitizers stop at the first fault.
  local rc=0
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    build-fuzz/fuzz/fuzz_"$t" "$corpus" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$findings"/ >"$work/$t.log" 2>&1 || rc=$?
  echo "$rc" >"$work/$t.rc"
}

running=0
for t in "${targets[@]}"; do
  run_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$lanes" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait || true

status=0
total=0
printf '%-22s %12s %9s %8s %8s %7s  %s\n' target execs exec/s cov features corpus found
for t in "${targets[@]}"; do
  log=$work/$t.log
  execs=$(sed -n 's/^stat::number_of_executed_units: //p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: //p' "$log" | tail -1)
  line=$(grep -E '(pulse|DONE|NEW|REDUCE|INITED) +cov:' "$log" | tail -1 || true)
  cov=$(sed -n 's/.*cov: \([0-9]*\).*/\1/p' <<<"$line")
  ft=$(sed -n 's/.*ft: \([0-9]*\).*/\1/p' <<<"$line")
  units=$(ls "$work/corpus/$t" | wc -l)
  found=$(ls build-fuzz/findings/"$t" 2>/dev/null | tr '\n' ' ')
  rc=$(cat "$work/$t.rc")
  if [ "$rc" != 0 ]; then
    status=1
    found="${found:-exit code $rc, see $log}"
  fi
  total=$((total + ${execs:-0}))
  printf '%-22s %12s %9s %8s %8s %7s  %s\n' "$t" "${execs:-?}" "${rate:-?}" "${cov:-?}" \
    "${ft:-?}" "$units" "${found:-nothing}"
done
echo "total executions: $total"
exit $status
