#!/usr/bin/env bash
# Builds the project twice (plain and with address + undefined-behaviour sanitizers)
# and runs the whole test suite on both builds, then runs every fuzz target briefly on its
# seed corpus (a clang build). Warnings are errors here.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)

# Formatting is part of the build's contract.
mapfile -t sources < <(git ls-files '*.cpp' '*.h' 2>/dev/null || true)
if [ ${#sources[@]} -gt 0 ]; then
  clang-format --dry-run -Werror "${sources[@]}"
fi

# Every option the runs rely on is set, whatever an earlier configure (scripts/demo.sh, a
# person) left in the build directories' caches.
options=(-DURNE_TESTS=ON -DURNE_WERROR=ON -DURNE_SCREEN_WINDOW=ON)
# A test that finds no test fails, and each test has a bound (its own TIMEOUT, else this).
ctest_options=(--output-on-failure --no-tests=error --timeout 300 -j "$jobs")

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" -DURNE_SANITIZE=OFF \
  -DURNE_BENCH=ON
cmake --build build -j "$jobs"
ctest --test-dir build "${ctest_options[@]}"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug "${options[@]}" -DURNE_SANITIZE=ON
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan "${ctest_options[@]}"

# Each fuzz target a few seconds on its seed corpus; a crash fails the run.
bash scripts/fuzz.sh --brief
