#!/usr/bin/env bash
# make fuzz: builds the fuzz targets (clang, ASan, UBSan, libFuzzer), makes their seed
# corpora from the real files and runs each for RUNS executions, JOBS of them at once.
#   fuzz/run.sh [BUILD] [RUNS] [JOBS] [BUILD_JOBS]     FUZZ_TARGETS="fuzz_json ..." picks some
# Each target's log is BUILD/fuzz-logs/<target>.log; a crash, hang (an input over 10 s),
# leak or memory blow-up (over 2 GB) leaves its input in BUILD/fuzz-artifacts/ and fails.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build-fuzz}
RUNS=${2:-1000000}
JOBS=${3:-2}
BUILD_JOBS=${4:-2}

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DSKYCLIMB_FUZZ=ON -DSKYCLIMB_TESTS=OFF -DSKYCLIMB_BENCH=OFF >/dev/null
# The slowest first, so that it has a slot of its own while the others follow in the other.
targets=${FUZZ_TARGETS:-$(cd fuzz && ls fuzz_*.cpp | sed 's/\.cpp$//' | sort -t_ -k2 | awk '$0 == "fuzz_scene" {print; next} {rest = rest " " $0} END {print rest}')}
# shellcheck disable=SC2086
cmake --build "$BUILD" -j "$BUILD_JOBS" --target $targets

python3 fuzz/make_corpus.py "$BUILD/fuzz-seeds" >/dev/null
mkdir -p "$BUILD/fuzz-logs" "$BUILD/fuzz-artifacts" "$BUILD/fuzz-corpus"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/reliability/lsan.supp:print_suppressions=0

run_one() {
  t=$1
  mkdir -p "$BUILD/fuzz-corpus/$t"
  start=$(date +%s)
  if "$BUILD/fuzz/$t" "$BUILD/fuzz-corpus/$t" "$BUILD/fuzz-seeds/$t" -runs="$RUNS" -timeout=10 -rss_limit_mb=2048 \
       -max_len=16384 -print_final_stats=1 -artifact_prefix="$BUILD/fuzz-artifacts/$t-" >"$BUILD/fuzz-logs/$t.log" 2>&1; then
    execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$BUILD/fuzz-logs/$t.log" | grep -o '[0-9]*$' || echo '?')
    cov=$(grep -o 'cov: [0-9]*' "$BUILD/fuzz-logs/$t.log" | tail -n 1 | grep -o '[0-9]*' || echo '?')
    echo "$t: ok, $execs executions, coverage $cov, $(( $(date +%s) - start )) s"
  else
    echo "$t: FAILED after $(( $(date +%s) - start )) s; see $BUILD/fuzz-logs/$t.log"
    grep -m 3 -E 'ERROR|SUMMARY|runtime error' "$BUILD/fuzz-logs/$t.log" || true
    return 1
  fi
}
export -f run_one
export BUILD RUNS
# shellcheck disable=SC2086
printf '%s\n' $targets | xargs -P "$JOBS" -I{} bash -c 'run_one {}'
