#!/usr/bin/env bash
# Installs the Debian packages Skyclimb needs to build, run and test.
# Safe to run again: does nothing when everything is already present.
# With the argument `fuzz` it adds what make fuzz needs.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  libsdl2-dev libepoxy-dev libgl-dev libegl-dev libgl1-mesa-dri libegl-mesa0 libgles-dev
  libbullet-dev libglm-dev libsqlite3-dev nlohmann-json3-dev
  libspdlog-dev libfmt-dev libhowardhinnant-date-dev libstb-dev libcli11-dev
  fonts-dejavu-core fonts-comfortaa
  libgtest-dev libgmock-dev libbenchmark-dev
  xdg-utils
)

# `install-deps.sh fuzz`: also clang and its sanitizer and libFuzzer runtimes (make fuzz).
if [ "${1:-}" = "fuzz" ]; then
  PACKAGES+=(clang libclang-rt-dev)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO="sudo"; else
    echo "error: need root or sudo to install: ${missing[*]}" >&2; exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
