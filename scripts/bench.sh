#!/usr/bin/env bash
# Builds velq in Release from clean and runs its benchmarks against the real
# window, velq-cli, velq-sim and mbpoll; prints one table (Markdown) and the machine.
#   bash scripts/bench.sh           the full run, about 15 minutes after the build
#   bash scripts/bench.sh --quick   fewer runs, to check that everything works
#   bash scripts/bench.sh --soak-hour   the soak runs 60 minutes instead of 5
# Benchmarks assert nothing: a missed target shows in the table, not in the exit code.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

quick=0
soak=(--minutes 5)
for arg in "$@"; do
  case "$arg" in
    --quick) quick=1 ;;
    --soak-hour) soak=(--minutes 60) ;;
    *) echo "usage: bash scripts/bench.sh [--quick] [--soak-hour]" >&2; exit 2 ;;
  esac
done

bash scripts/setup.sh

build="${VELQ_BENCH_BUILD:-build/bench}"
rm -rf "$build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELQ_BUILD_BENCH=ON \
  -DVELQ_BUILD_TESTS=OFF >&2
cmake --build "$build" -j 2 --target velq velq-sim velq-cli velq-bench >&2
bench="$build/bench/velq-bench"

work="$(mktemp -d)"
busy=()
xvfb=""
cleanup() {
  for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
results="$work/rows"
log="$build/bench.log"
: >"$results"
: >"$log"

if [ "$quick" = 1 ]; then
  runs=(--runs 20); scan=(--runs 1); idle=(--seconds 10); startup=(--runs 5); cliruns=(--runs 10)
  if [ "${soak[1]}" = 5 ]; then soak=(--minutes 1); fi
else
  runs=(); scan=(); idle=(--seconds 60); startup=(); cliruns=()
fi

step() {
  echo "velq bench: $1" >&2
  shift
  "$bench" "$@" >>"$results" 2>>"$log" || echo "NOTE	velq-bench $1 did not finish; see $log" >>"$results"
}

# The splash is timed on an X server of our own, so no window appears on the
# operator's screen and the numbers do not depend on a desktop.
if command -v Xvfb >/dev/null; then
  for n in $(seq 90 130); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
      Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >>"$log" 2>&1 &
      xvfb=$!
      for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
      export DISPLAY=":$n"
      break
    fi
  done
fi

step "idle cost" idle "${idle[@]}"
step "monitor growth" monitor
step "port probe" probe
step "trend redraw" trend
step "listen framer" listen
step "start-up" startup "${startup[@]}"
step "detection scan" scan "${scan[@]}"
step "bus scan" busscan "${scan[@]}"
step "reply latency" latency "${runs[@]}"
step "mbpoll" peer "${runs[@]}"
step "velq-cli beside mbpoll" cli "${cliruns[@]}"
step "velq-cli over the network beside mbpoll -m tcp" network "${cliruns[@]}"
step "configuration transfer and continuous reading in the window" transfer "${cliruns[@]}"
step "soak, ${soak[1]} minutes" soak "${soak[@]}"

# Every core busy with a loop of its own, for the second latency run.
for _ in $(seq "$(nproc)"); do
  bash -c 'while :; do :; done' &
  busy+=($!)
done
step "reply latency, every core busy" latency --loaded "${runs[@]}"
for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
wait "${busy[@]}" 2>/dev/null || true
busy=()

table="$build/bench-table.md"
{
  echo "| metric | runs | min | median | p99 | max | target | met? |"
  echo "|---|---|---|---|---|---|---|---|"
  awk -F'\t' '$1 == "ROW" { printf "| %s | %s | %s | %s | %s | %s | %s | %s |\n", $2, $3, $4, $5, $6, $7, $8, $9 }' "$results"
  echo
  awk -F'\t' '$1 == "NOTE" { printf "- %s\n", $2 }' "$results"
  echo
  cpu="$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)"
  echo "Machine: $(nproc) cores, ${cpu:-unknown CPU}, Linux $(uname -r), $(date -u +%Y-%m-%d)."
} >"$table"
cat "$table"
echo >&2
echo "velq bench: the table is also in $table, the benchmarks' messages in $log" >&2
