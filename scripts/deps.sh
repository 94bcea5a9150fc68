#!/usr/bin/env bash
# Installs what building, testing and running need on Debian 12. As root it runs apt-get
# itself; otherwise it prints the one line to run and stops when something is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config git
  lintian desktop-file-utils libglib2.0-bin
  qt6-base-dev qt6-translations-l10n libsodium-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-liberation2 xvfb xauth x11-xkb-utils xdotool x11-apps imagemagick
  openbox x11-utils
  appstream dpkg-dev file
  samba smbnetfs sshfs openssh-server fuse3 iproute2 vde2 nftables libxcb1-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "Missing packages. Run as root:"
  echo "  apt-get install -y ${missing[*]}"
  exit 1
fi
