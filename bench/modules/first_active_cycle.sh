#!/usr/bin/env bash
# Medians over fresh processes of first_active_cycle (see its head), with and
# without the library's warm-up at activation.
#   bench/modules/first_active_cycle.sh [runs] [dofs]
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
runs=${1:-21}
dofs=${2:-7}
exe="$here/build/release/bench/first_active_cycle"
cmake --build "$here/build/release" -j3 --target first_active_cycle >/dev/null
for mode in warm-up no-warm-up; do
  flag=""
  [ "$mode" = no-warm-up ] && flag=--no-warm-up
  for r in $(seq "$runs"); do "$exe" --dofs "$dofs" $flag; done |
    python3 -c '
import statistics, sys
rows = [[float(x) for x in line.split() if x not in ("activeInitialise", "cycles")] for line in sys.stdin]
cols = [statistics.median(c) for c in zip(*rows)]
print("%-11s median us over %d runs: activeInitialise %.1f | active cycles %s"
      % (sys.argv[1], len(rows), cols[0], " ".join("%.1f" % c for c in cols[1:])))' "$mode"
done
