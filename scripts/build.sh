#!/usr/bin/env bash
# Configures and builds the whole tree in build/ (parallel, Ninja).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${KX_BUILD_DIR:-build}
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  launcher=()
  # A compiler cache, where the machine has one, makes rebuilds after switching branches quick.
  if command -v ccache >/dev/null 2>&1; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${KX_BUILD_TYPE:-RelWithDebInfo} "${launcher[@]}" >/dev/null
fi
cmake --build "$BUILD_DIR" -j "${KX_JOBS:-$(nproc)}" ${1:+--target "$@"}
