#!/usr/bin/env bash
# Installs what is missing, builds, starts a throwaway PostgreSQL and runs every test on both engines.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
bash scripts/deps.sh
bash scripts/build.sh
BUILD_DIR=${KX_BUILD_DIR:-build}

pgdir=$(mktemp -d /tmp/kxpg.XXXXXX)
chmod 755 "$pgdir"
trap 'bash "$ROOT/scripts/pg.sh" stop "$pgdir"' EXIT
export KX_TEST_PG=$(bash scripts/pg.sh start "$pgdir")
export QT_QPA_PLATFORM=offscreen
echo "PostgreSQL test server at $KX_TEST_PG"

cd "$BUILD_DIR"
ctest --output-on-failure -j "${KX_JOBS:-$(nproc)}" "$@"
