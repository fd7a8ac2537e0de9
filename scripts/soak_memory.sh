#!/bin/sh
# Memory soak: the game scene in play with the autoplay bot climbing, climb after climb
# (the scene reloaded for each), for an hour of wall time in one process; the resident
# size is printed every 10 s. Fails when it ends more than 5 MB above where it stood after
# the first minute. Not part of `make test`.
#   scripts/soak_memory.sh [seconds] [build folder]
set -eu
seconds=${1:-3600}
build=${2:-build}
bench="$build/bench/bench_frame"
[ -x "$bench" ] || { echo "soak_memory: $bench not built (cmake --build $build --target bench_frame)" >&2; exit 2; }
out=$(mktemp)
trap 'rm -f "$out"' EXIT
SKYCLIMB_SOAK_SECONDS=$seconds "$bench" --benchmark_filter=BM_SoakMemory --benchmark_counters_tabular=true | tee "$out"
first=$(awk '/^soak/ && $2 >= 60 { print $(NF-1); exit }' "$out")
last=$(awk '/^soak/ { v = $(NF-1) } END { print v }' "$out")
[ -n "$first" ] && [ -n "$last" ] || { echo "soak_memory: no samples" >&2; exit 1; }
echo "resident after 1 min: $first MB, at the end: $last MB"
awk -v a="$first" -v b="$last" 'BEGIN { if (b - a > 5) { print "soak_memory: grew by " b - a " MB"; exit 1 } print "soak_memory: no growth" }'
