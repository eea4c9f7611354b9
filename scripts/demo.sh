#!/usr/bin/env bash
# Builds everything in Release and runs the example scenario through otg-host:
# a 7-axis joint module moved to two targets by request, then stopped.
# Prints the summary; the CSV and the event lines land in build/release/demo/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j"$(nproc)"
mkdir -p build/release/demo
exec build/release/host/sim/otg-host/otg-host examples/joint7_two_targets.json \
  --csv build/release/demo/joint7_two_targets.csv \
  --events build/release/demo/joint7_two_targets.events.jsonl "$@"
