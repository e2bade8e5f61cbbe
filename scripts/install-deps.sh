#!/usr/bin/env bash
# Installs the Debian packages the project needs, only when something is missing.
# Run as root (or with sudo available). Safe to run repeatedly.
set -euo pipefail

packages=(
  cmake ninja-build ccache g++ pkg-config
  clang libclang-rt-14-dev clang-format
  qt6-base-dev qt6-translations-l10n
  nlohmann-json3-dev libicu-dev libplist-dev
  libsodium-dev libcurl4-openssl-dev libpugixml-dev libarchive-dev openssl
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  python3
  unicode-data rime-data-pinyin-simp
  fonts-wqy-microhei xvfb xauth
  dbus-daemon at-spi2-core gir1.2-atspi-2.0 python3-gi
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
