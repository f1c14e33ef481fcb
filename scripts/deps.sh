#!/usr/bin/env bash
# Installs the Debian packages the program and its tests need, only those that are missing.
# Run as root it installs them; run as another user it lists what is missing and stops.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql libqt6opengl6-dev
  qt6-charts-dev libgl-dev
  libsqlite3-dev sqlite3 libpq-dev postgresql-15 postgresql-client-15
  libjpeg62-turbo-dev libfreexl-dev nettle-dev libzint-dev libzbar-dev
  libgtest-dev googletest libbenchmark-dev
  fonts-noto-cjk qt6-translations-l10n xvfb xauth poppler-utils python3-xlrd
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "缺少以下软件包，请以 root 身份运行本脚本，或执行：" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  echo "Missing packages: ${missing[*]}" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
