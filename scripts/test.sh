#!/usr/bin/env bash
# Installs what is missing, builds, starts a throwaway PostgreSQL and runs every test on both engines.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
bash scripts/deps.sh
bash scripts/build.sh
BUILD_DIR=${KX_BUILD_DIR:-build}

# The start command must build every file the program reads at run time: without the data folder, its
# build alone has to bring every file back (the program's start replaced by a check that they are there).
rm -rf "$BUILD_DIR/data"
bash scripts/run.sh --check-data-files

pgdir=$(mktemp -d /tmp/kxpg.XXXXXX)
chmod 755 "$pgdir"
trap 'bash "$ROOT/scripts/pg.sh" stop "$pgdir"' EXIT
export KX_TEST_PG=$(bash scripts/pg.sh start "$pgdir")
export QT_QPA_PLATFORM=offscreen
echo "PostgreSQL test server at $KX_TEST_PG"

cd "$BUILD_DIR"
ctest --output-on-failure -j "${KX_JOBS:-$(nproc)}" "$@"
