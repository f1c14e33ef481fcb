#!/usr/bin/env bash
# Installs what is missing, builds the program with every file it reads at run time, and starts it.
# With --check-data-files the program only checks that those files are in place (the test command
# uses it to prove that this script builds everything).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh kx_program
exec "${KX_BUILD_DIR:-build}/kxerp" "$@"
