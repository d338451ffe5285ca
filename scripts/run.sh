#!/usr/bin/env bash
# Builds velq in Release and starts it.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
bash scripts/setup.sh
build="${VELQ_RUN_BUILD:-build/release}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELQ_BUILD_TESTS=OFF
cmake --build "$build" --target velq
exec "$build/app/velq" "$@"
