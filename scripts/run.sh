#!/usr/bin/env bash
# Installs what is missing, builds and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh kxerp kx_data_files
exec "${KX_BUILD_DIR:-build}/kxerp" "$@"
