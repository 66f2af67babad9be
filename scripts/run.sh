#!/usr/bin/env bash
# Installs what is missing, builds Tavrello (Release) and starts it.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
bash "$TAV_ROOT/scripts/install-deps.sh"

BUILD="$TAV_ROOT/build/release"
cmake -S "$TAV_ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAV_BUILD_TESTS=OFF
cmake --build "$BUILD" -j "$TAV_JOBS"

exec "$BUILD/bin/tavrello" "$@"
