#!/usr/bin/env bash
# Faulty-services soak (docs/reliability.md): the autoplay bot's climbs back to back with
# every service fault on at random, checked every minute of game time, for MINUTES of
# wall-clock time: game processes of up to 10 minutes each, one after the other in one data
# folder (each starts from the store the last one left).
#   scripts/soak.sh [MINUTES] [BUILD]     (default 30, build)
# Each process's report is BUILD/soak/run-<n>.log; exits 1 when any check failed.
set -euo pipefail
cd "$(dirname "$0")/.."
MINUTES=${1:-30}
BUILD=${2:-build}
cmake --build "$BUILD" -j "${JOBS:-2}" --target reliability_soak >/dev/null
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
out="$BUILD/soak"
rm -rf "$out"
mkdir -p "$out"
end=$(( $(date +%s) + MINUTES * 60 ))
n=0
failed=0
while [ "$(date +%s)" -lt "$end" ]; do
  n=$((n + 1))
  left=$(( end - $(date +%s) ))
  [ "$left" -gt 600 ] && left=600
  [ "$left" -lt 30 ] && left=30
  if "$BUILD/tests/reliability/reliability_soak" --data-dir "$out/data" --seed "$n" --real-seconds "$left" >"$out/run-$n.log" 2>&1; then
    status=ok
  else
    status=FAILED
    failed=$((failed + 1))
  fi
  echo "run $n: $status; $(grep -E '^Soak: [0-9]+ minutes' "$out/run-$n.log" || echo 'no summary')"
  grep '^FAILED' "$out/run-$n.log" || true
done
echo "soak: $n runs in $MINUTES min, $failed failed"
[ "$failed" -eq 0 ]
