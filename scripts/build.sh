#!/usr/bin/env bash
# Builds the project with one of the CMake presets (release by default; also ci, debug).
#
#   bash scripts/build.sh [release|ci|debug]
#
# Installs the Debian packages first (quick when they are there already). The build lands in
# build/<preset>/, the programs and libraries in build/<preset>/bin/.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

preset="${1:-release}"
case "$preset" in
  release | ci | debug) ;;
  *)
    echo "build.sh: preset desconocido '$preset' (release, ci o debug)" >&2
    exit 2
    ;;
esac

bash scripts/install-deps.sh
cmake --preset "$preset"
cmake --build --preset "$preset" -j "$(nproc)"
