#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing Tavrello needs,
# but only the ones that are missing. Safe to run again and again.
set -euo pipefail

PACKAGES=(
  build-essential g++ cmake ninja-build ccache mold pkg-config python3 tzdata
  qt6-base-dev qt6-base-dev-tools qt6-charts-dev qt6-svg-dev qt6-qpa-plugins libgl-dev
  libqt6opengl6-dev libxkbcommon-dev
  nlohmann-json3-dev libhowardhinnant-date-dev libfmt-dev libspdlog-dev
  libsqlite3-dev liblzma-dev zlib1g-dev libzip-dev libcurl4-openssl-dev libexpat1-dev
  libcpp-httplib-dev libssl-dev libsodium-dev libboost-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # the tests of what a window manager does to the workspace's windows
  xvfb openbox xdotool
  clang libclang-rt-14-dev
)

missing=()
for pkg in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

echo "Installing missing packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
