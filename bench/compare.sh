#!/usr/bin/env bash
# Compares today's trajectory library with a build of an older commit on
# identical seeded inputs.
#
#   bench/compare.sh [--commit REV] [--build DIR] [--cases LIST] [time|equal|count|all] [driver options]
#
#   time   interleaved timing, ratios per DOF count (median, slowest input)
#   equal  result equality over 26,880 new calculations (and 2 continuation
#          cycles each) within the library's tolerances; exit 1 on a difference
#   count  instructions per call (valgrind --tool=callgrind) of both builds, per
#          case of LIST (default "new rest cont phase collinear limits vcont modules"; see RunCount
#          in bench/compare/trajectory_compare.cpp)
#   all    time, then count (default)
#
# REV defaults to main's first parent of this branch's own work (git merge-base
# HEAD main); DIR is today's Release build (default build/release, built here
# if needed). The old commit is checked out as a detached git worktree in a
# temporary folder, its library built in Release there and cached by commit
# under ${TMPDIR:-/tmp}/trajectory-compare/<hash> (built under a lock); the worktree is removed
# again. Both adapters (bench/compare/CompareAdapter.cpp) are compiled by
# bench/compare/adapter with identical flags, each against its own library.
set -euo pipefail
shopt -s inherit_errexit
here=$(cd "$(dirname "$0")/.." && pwd)
rev=""
build="$here/build/release"
mode=all
cases="new rest cont phase collinear limits vcont modules"
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --commit) rev="$2"; shift 2 ;;
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --cases) cases="$2"; shift 2 ;;
    time|equal|count|all) mode="$1"; shift ;;
    *) args+=("$1"); shift ;;
  esac
done
[ -n "$rev" ] || rev=$(git -C "$here" merge-base HEAD main)
hash=$(git -C "$here" rev-parse --verify "$rev^{commit}")
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-/work} CCACHE_NOHASHDIR=true
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
jobs=${JOBS:-6}

# Today's library and driver.
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >/dev/null
fi
cmake --build "$build" -j"$jobs" --target TrajectoryLib trajectory_compare >/dev/null

# The older commit's library.
cache="${TMPDIR:-/tmp}/trajectory-compare/$hash"
# Several checkouts may compare at once: one builds the cache, the others wait.
mkdir -p "$(dirname "$cache")"
exec 9>"$cache.lock"
flock 9
if [ ! -f "$cache/lib.ok" ]; then
  rm -rf "$cache"
  mkdir -p "$cache"
  git -C "$here" worktree add --detach "$cache/src" "$hash" >/dev/null 2>&1
  trap 'git -C "$here" worktree remove --force "$cache/src" >/dev/null 2>&1 || true' EXIT
  echo "building $hash in $cache" >&2
  cmake -S "$cache/src" -B "$cache/build" -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >/dev/null
  cmake --build "$cache/build" -j"$jobs" --target TrajectoryLib >/dev/null
  # Keep the headers the adapter compiles against; the worktree goes.
  cp -r "$cache/src/trajectory/include" "$cache/include"
  git -C "$here" worktree remove --force "$cache/src"
  trap - EXIT
  touch "$cache/lib.ok"
fi
flock -u 9

adapter() {  # include-dir library out-dir
  # A cached adapter build configured from another checkout is made anew.
  if [ -f "$3/CMakeCache.txt" ] &&
     ! grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$here/bench/compare/adapter" "$3/CMakeCache.txt"; then
    rm -rf "$3"
  fi
  cmake -S "$here/bench/compare/adapter" -B "$3" -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" \
        -DTRAJ_INCLUDE_DIR="$1" -DTRAJ_LIBRARY="$2" >/dev/null
  cmake --build "$3" -j"$jobs" >/dev/null
  echo "$3/trajectory_compare_adapter.so"
}
# The old build's adapter lives in this checkout's build folder, so that
# checkouts comparing at once never rebuild each other's.
old=$(adapter "$cache/include" "$cache/build/trajectory/libTrajectoryLib.so" "$build/bench/compare-adapter-$hash")
new=$(adapter "$here/trajectory/include" "$build/trajectory/libTrajectoryLib.so" "$build/bench/compare-adapter")
driver="$build/bench/trajectory_compare"
echo "old: $hash ($(git -C "$here" log -1 --format=%s "$hash" | cut -c1-60))"
echo "new: $(git -C "$here" rev-parse HEAD) + working tree ($here)"

count() {  # adapter case dofs -> instructions per call
  local out
  out=$(mktemp)
  local fn=cmp_count_calcs
  [ "$2" = cont ] || [ "$2" = limits ] && fn=cmp_count_step_cycles
  [ "$2" = vcont ] && fn=cmp_count_vstep_cycles
  [ "$2" = modules ] && fn=cmp_count_mstep_cycles
  local calls
  calls=$(valgrind --tool=callgrind --callgrind-out-file="$out" --collect-atstart=no --toggle-collect="$fn" \
          "$driver" count --lib "$1" --case "$2" --dofs "$3" "${args[@]}" 2>/dev/null | awk '/counted calls/ {print $3}')
  local total
  total=$(awk '/^totals:/ {print $2}' "$out")
  rm -f "$out"
  awk -v t="$total" -v c="$calls" 'BEGIN { printf "%.0f", t / c }'
}

if [ "$mode" = time ] || [ "$mode" = all ]; then
  "$driver" time --old "$old" --new "$new" "${args[@]}"
fi
if [ "$mode" = equal ]; then
  "$driver" equal --old "$old" --new "$new" "${args[@]}"
fi
if [ "$mode" = count ] || [ "$mode" = all ]; then
  command -v valgrind >/dev/null || { echo "valgrind is needed for instruction counts (scripts/deps.sh)" >&2; exit 2; }
  echo
  echo "instructions per call (callgrind, same seeded inputs)"
  printf '%-16s %5s %12s %12s %7s\n' case dofs old new ratio
  for c in $cases; do
    for n in 1 3 7; do
      io=$(count "$old" "$c" "$n")
      in=$(count "$new" "$c" "$n")
      printf '%-16s %5s %12s %12s %6.2fx\n' "$c" "$n" "$io" "$in" "$(awk -v a="$io" -v b="$in" 'BEGIN {print a / b}')"
    done
  done
fi
