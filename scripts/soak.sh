#!/usr/bin/env bash
# Faulty-services soak (docs/reliability.md): climbs of the autoplay bot back to back in one
# data folder, every service fault on at random, checked every minute, for MINUTES of
# wall-clock time.   scripts/soak.sh [MINUTES] [BUILD]     (default 30, build)
# Each climb's report is BUILD/soak/run-<n>.log; exits 1 when any check failed.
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
  [ "$left" -lt 60 ] && left=60
  if "$BUILD/tests/reliability/reliability_soak" --data-dir "$out/data" --seed "$n" --real-seconds "$left" >"$out/run-$n.log" 2>&1; then
    status=ok
  else
    status=FAILED
    failed=$((failed + 1))
  fi
  echo "run $n: $status; $(grep -E '^Soak: [0-9]+ minutes' "$out/run-$n.log" || echo 'no summary')"
  grep '^FAILED' "$out/run-$n.log" || true
done
echo "soak: $n climbs in $MINUTES min, $failed failed"
[ "$failed" -eq 0 ]
