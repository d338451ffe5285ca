#!/usr/bin/env bash
# Runs each fuzzer for a bounded number of inputs under AddressSanitizer and
# UndefinedBehaviorSanitizer, each from its starting inputs in tests/fuzz/:
# the reply fuzzer (the window stack), the Modbus TCP framer and matcher, the
# configuration file and the simulated module's request framer. A crash, a
# sanitizer report or a broken rule of a fuzzer fails the run. Needs clang;
# without it the run is skipped with a message.
#   VELQ_FUZZ_BUILD  build folder (build/fuzz)
#   VELQ_FUZZ_RUNS   inputs for each fuzzer (20000)
#   VELQ_FUZZ_JOBS   build jobs (2)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

if ! command -v clang++ >/dev/null 2>&1 || ! command -v clang >/dev/null 2>&1; then
  echo "fuzz: clang is not installed; the fuzzers were not run" >&2
  exit 0
fi

build="${VELQ_FUZZ_BUILD:-build/fuzz}"
runs="${VELQ_FUZZ_RUNS:-20000}"
jobs="${VELQ_FUZZ_JOBS:-2}"
fuzzers=(velq_reply_fuzzer velq_mbap_fuzzer velq_config_fuzzer velq_sim_fuzzer)

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
  -DVELQ_SANITIZE=ON -DVELQ_BUILD_TESTS=OFF -DVELQ_FUZZ=ON >/dev/null
cmake --build "$build" --target "${fuzzers[@]}" -j "$jobs"

corpus="$(mktemp -d)"
trap 'rm -rf "$corpus"' EXIT
# hex lines (one input a line, # for comments) into one file per input
seeds() {
  local from="$1" into="$2" n=0 line bytes b
  mkdir -p "$into"
  while IFS= read -r line; do
    case "$line" in '' | '#'*) continue ;; esac
    n=$((n + 1))
    bytes=""
    for b in $line; do bytes+="\\x$b"; done
    printf "$bytes" >"$into/seed$n"
  done <"$from"
}
seeds tests/fuzz/seeds.txt "$corpus/reply"
seeds tests/fuzz/mbap-seeds.txt "$corpus/mbap"
seeds tests/fuzz/sim-seeds.txt "$corpus/sim"
mkdir -p "$corpus/config"
cp tests/fuzz/config-seeds/*.json "$corpus/config/"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$here/tests/fuzz/lsan.supp:print_suppressions=0}"
rm -rf "$build/fuzz-artifacts"
mkdir -p "$build/fuzz-artifacts"
# A fixed seed makes a failing run repeatable; a failing input is kept in
# fuzz-artifacts/ for replay: build/fuzz/tests/fuzz/velq_..._fuzzer <file>.
fuzz() {
  local name="$1" seeds="$2" maxlen="$3"
  echo "fuzz: $name, $runs inputs"
  "$build/tests/fuzz/$name" -runs="$runs" -seed=1 -max_len="$maxlen" -timeout=20 \
    -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$build/fuzz-artifacts/$name-" \
    "$corpus/$seeds"
}
fuzz velq_reply_fuzzer reply 96
fuzz velq_mbap_fuzzer mbap 300
fuzz velq_config_fuzzer config 4096
fuzz velq_sim_fuzzer sim 600
echo "fuzz: $runs inputs through each of ${#fuzzers[@]} fuzzers, no fault found"
