#!/usr/bin/env bash
# Builds velq and velq-sim in Release, starts the simulated module on a COM
# number and then velq; the simulator stops (and takes its port link with it)
# when the window closes, on Ctrl-C, or when this script is stopped.
#   --no-sim (or VELQ_NO_SIM=1)  start velq alone, for real adapters
#   VELQ_SIM_COM                 the simulator's port number (default: COM7,
#                                or the next of 1..16 that is free)
#   VELQ_RUN_BUILD               build folder (build/release)
# Other arguments go to velq.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

use_sim=1
case "${VELQ_NO_SIM:-}" in '' | 0) ;; *) use_sim=0 ;; esac
args=()
for a in "$@"; do
  if [ "$a" = "--no-sim" ]; then use_sim=0; else args+=("$a"); fi
done

bash scripts/setup.sh
build="${VELQ_RUN_BUILD:-build/release}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELQ_BUILD_TESTS=OFF >/dev/null
if [ "$use_sim" = 0 ]; then
  cmake --build "$build" --target velq
  exec "$build/app/velq" "${args[@]}"
fi
cmake --build "$build" --target velq velq-sim

# The folder velq reads its port links from.
ports="${XDG_CONFIG_HOME:-$HOME/.config}/velq/ports"

# A number the detection scan reaches (1..16), with no link of its own yet and
# not standing for a serial port of this machine (COMn is /dev/ttyS<n-1>; a
# node whose UART type reads 0 has no port behind it).
free_port() {
  local n dev type
  for n in 7 8 9 10 11 12 13 14 15 16 1 2 3 4 5 6; do
    [ -e "$ports/COM$n" ] || [ -L "$ports/COM$n" ] && continue
    dev="/dev/ttyS$((n - 1))"
    if [ -e "$dev" ]; then
      type="$(cat "/sys/class/tty/ttyS$((n - 1))/type" 2>/dev/null || echo 1)"
      [ "$type" = 0 ] || continue
    fi
    echo "$n"
    return 0
  done
  return 1
}

com="${VELQ_SIM_COM:-}"
if [ -z "$com" ]; then
  if ! com="$(free_port)"; then
    echo "run: COM1 to COM16 are all taken; set VELQ_SIM_COM to a free number" >&2
    exit 1
  fi
fi

out="$build/velq-sim.out"
log="$build/velq-sim.log"
sim_pid=""
velq_pid=""
cleanup() {
  trap - EXIT INT TERM HUP
  if [ -n "$velq_pid" ]; then
    kill -TERM "$velq_pid" 2>/dev/null || true
    wait "$velq_pid" 2>/dev/null || true
  fi
  if [ -n "$sim_pid" ]; then
    # SIGTERM: the simulator removes its COMn link before it ends.
    kill -TERM "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

"$build/sim/velq-sim" --com "$com" >"$out" 2>"$log" &
sim_pid=$!
for _ in $(seq 50); do
  grep -q '^velq-sim: answering' "$out" 2>/dev/null && break
  if ! kill -0 "$sim_pid" 2>/dev/null; then
    wait "$sim_pid" 2>/dev/null || true
    sim_pid=""
    echo "run: velq-sim did not start:" >&2
    cat "$log" >&2
    exit 1
  fi
  sleep 0.1
done
if ! grep -q '^velq-sim: answering' "$out"; then
  echo "run: velq-sim did not answer in time; its log is $log" >&2
  exit 1
fi
cat "$out"

# velq opens at the rate it stored last, and at the list's first entry (300)
# when nothing is stored yet; the simulated module answers at 9600 only. On a
# first start, store 9600 for it (the key holds the list index, as velq writes it).
conf="${XDG_CONFIG_HOME:-$HOME/.config}/velq/velq.conf"
rates=(300 600 1200 2400 4800 9600 19200 38400 43000 56000 57600 115200)
if [ ! -e "$conf" ]; then
  mkdir -p "$(dirname "$conf")"
  printf '[Config]\nBaudrate=5\n' >"$conf"
  echo "run: first start: velq's rate list is set to 9600 ($conf)"
fi
stored="$(awk -F= '/^\[/{in_config = ($0 == "[Config]")} in_config && $1 == "Baudrate" {print $2}' "$conf" 2>/dev/null | tr -d ' \r' | tail -1)"
echo "run: the simulated module is on COM$com at 9600 baud, 8N1, station 1."
echo "run: in velq pick COM$com and 9600, then click 打开."
case "$stored" in
  5) ;;
  '' | *[!0-9]*) echo "run: velq will show 300 baud: change it to 9600 before 打开." ;;
  *) echo "run: velq will show ${rates[$stored]:-300} baud (from its last run): change it to 9600 before 打开." ;;
esac
echo "run: every frame it sees and sends is logged in $log"

# In the background, so that a signal to this script is handled at once.
"$build/app/velq" "${args[@]}" &
velq_pid=$!
status=0
wait "$velq_pid" || status=$?
velq_pid=""
exit "$status"
