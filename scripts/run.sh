#!/usr/bin/env bash
# `make run`: builds the game and plays it in a window. On a machine without a display (no
# DISPLAY or WAYLAND_DISPLAY, or the window cannot open) the autoplay bot climbs the course
# headless instead, showing its progress, and writes a few screenshots drawn offscreen into
# BUILD/autoplay/screenshots.
#
#   scripts/run.sh BUILD JOBS [GAME ARGS...]     (the game's arguments go to the window only)
# AUTOPLAY_SPEED paces the bot's climb (times real time, default 10); AUTOPLAY_OUT is the
# folder of its data and screenshots (default BUILD/autoplay).
set -uo pipefail

build="${1:?usage: scripts/run.sh BUILD JOBS [ARGS...]}"
jobs="${2:-2}"
shift 2 || shift $#
game="$build/app/skyclimb"
out="${AUTOPLAY_OUT:-$(cd "$build" 2>/dev/null && pwd || echo "$build")/autoplay}"

build_game() {
    cmake --build "$build" -j "$jobs" --target skyclimb || exit $?
}

# The bot's climb instead of the window; $1 says why there is no window.
autoplay() {
    rm -rf "$out/data" "$out/screenshots"
    mkdir -p "$out"
    SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$game" --headless --autoplay --speed "${AUTOPLAY_SPEED:-10}" \
        --autoplay-limit "${AUTOPLAY_LIMIT:-2400}" --data-dir "$out/data" --autoplay-shots "$out/screenshots"
    local rc=$?
    echo "Screenshots of the climb: $out/screenshots"
    exit $rc
}

message() {
    echo "No display ($1): running the autoplay bot headless instead; it climbs the course and shows its progress."
}

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    message "neither DISPLAY nor WAYLAND_DISPLAY is set"
    build_game
    autoplay
fi

build_game
# The window. When it cannot open, the game's own one-line answer (and what the video
# drivers said before it) is held back, this script's line says it instead, and the bot
# plays headless. Until the game's first log line its error output waits.
said=$(mktemp)
exec 3>&1
"$game" "$@" 2>&1 >&3 3>&- | awk -v said="$said" '
    function out(line) { print line > "/dev/stderr"; fflush("/dev/stderr") }
    /No display to open a window on/ { print > said; fflush(said); held = ""; started = 1; next }
    !started && /^\[[0-9:.]+\] \[/ { started = 1; if (held != "") out(substr(held, 1, length(held) - 1)); held = "" }
    !started { held = held $0 "\n"; next }
    { out($0) }
    END { if (held != "") out(substr(held, 1, length(held) - 1)) }'
rc=${PIPESTATUS[0]}
exec 3>&-
reason=$(sed -n 's/.*No display to open a window on (\(.*\))\. To run without a window.*/\1/p' "$said")
rm -f "$said"
if [ "$rc" -ne 0 ] && [ -n "$reason" ]; then
    message "the window cannot open: $reason"
    autoplay
fi
exit "$rc"
