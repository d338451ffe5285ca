#!/usr/bin/env bash
# Runs the reply fuzzer for a bounded number of inputs under AddressSanitizer
# and UndefinedBehaviorSanitizer, starting from tests/fuzz/seeds.txt. A crash,
# a sanitizer report or a field written from a frame that holds no value fails
# the run. Needs clang; without it the run is skipped with a message.
#   VELQ_FUZZ_BUILD  build folder (build/fuzz)
#   VELQ_FUZZ_RUNS   number of inputs (20000)
#   VELQ_FUZZ_JOBS   build jobs (2)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

if ! command -v clang++ >/dev/null 2>&1 || ! command -v clang >/dev/null 2>&1; then
  echo "fuzz: clang is not installed; the reply fuzzer was not run" >&2
  exit 0
fi

build="${VELQ_FUZZ_BUILD:-build/fuzz}"
runs="${VELQ_FUZZ_RUNS:-20000}"
jobs="${VELQ_FUZZ_JOBS:-2}"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
  -DVELQ_SANITIZE=ON -DVELQ_BUILD_TESTS=OFF -DVELQ_FUZZ=ON >/dev/null
cmake --build "$build" --target velq_reply_fuzzer -j "$jobs"

corpus="$(mktemp -d)"
trap 'rm -rf "$corpus"' EXIT
n=0
while IFS= read -r line; do
  case "$line" in '' | '#'*) continue ;; esac
  n=$((n + 1))
  bytes=""
  for b in $line; do bytes+="\\x$b"; done
  printf "$bytes" >"$corpus/seed$n"
done <tests/fuzz/seeds.txt

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$here/tests/fuzz/lsan.supp:print_suppressions=0}"
rm -rf "$build/fuzz-artifacts"
mkdir -p "$build/fuzz-artifacts"
# A fixed seed makes a failing run repeatable; a crashing input is kept in
# fuzz-artifacts/ for replay: velq_reply_fuzzer <file>.
"$build/tests/fuzz/velq_reply_fuzzer" -runs="$runs" -seed=1 -max_len=96 -timeout=20 \
  -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$build/fuzz-artifacts/" "$corpus"
echo "fuzz: $runs inputs through the window stack, no fault found"
