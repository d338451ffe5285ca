#!/usr/bin/env bash
# Builds velq and its tests under AddressSanitizer + UndefinedBehaviorSanitizer
# and runs every test on Qt's offscreen platform.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
bash scripts/setup.sh
# Style is checked before anything is built: a file clang-format would change fails the run.
bash scripts/format.sh --check

build="${VELQ_TEST_BUILD:-build/test}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELQ_SANITIZE=ON -DVELQ_BUILD_TESTS=ON \
  -DVELQ_BUILD_BENCH=ON
cmake --build "$build"

export QT_QPA_PLATFORM=offscreen
# The programs follow the locale: the tests run under the one their texts are
# written against (the program's own Chinese), whatever the machine's is; a
# test that wants English sets its own.
export LANG=C.UTF-8
unset LANGUAGE LC_ALL LC_MESSAGES
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# Keep the tests off the user's own settings and port links.
export XDG_CONFIG_HOME="$(mktemp -d)"
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
chmod 700 "$XDG_RUNTIME_DIR"
trap 'rm -rf "$XDG_CONFIG_HOME"' EXIT
# A bounded run of the reply fuzzer (its own clang build), before ctest so
# that ctest's summary is the last thing printed.
bash scripts/fuzz.sh
# As many tests at once as the machine has cores (VELQ_TEST_JOBS to choose):
# the ones on real time bound a hang, never a speed, so a loaded machine only
# makes them slower.
jobs="${VELQ_TEST_JOBS:-$(nproc)}"
[ "$jobs" -ge 2 ] 2>/dev/null || jobs=2
ctest --test-dir "$build" --output-on-failure --timeout 300 -j "$jobs"
