#!/usr/bin/env bash
# Builds everything in Release and runs the example scenarios through otg-host:
# a 7-axis joint module moved to two targets by request, then stopped; then
# the Cartesian module on a 6-axis arm (a straight line, then a turn of the
# tool) and on a 7-axis arm (a move, a null-space move, then stopped); last
# the joint-target filter model (targets in steps, a filter change, the
# override halved and restored, a stop, then a target beyond a joint limit).
# Prints each summary; the CSV and the event lines land in build/release/demo/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j"$(nproc)"
mkdir -p build/release/demo
for example in joint7_two_targets cart6_line_turn cart7_nullspace_stop quillon7_joint_targets; do
  build/release/otg_host/otg-host "examples/$example.json" \
    --csv "build/release/demo/$example.csv" \
    --events "build/release/demo/$example.events.jsonl" "$@"
done
