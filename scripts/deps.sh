#!/usr/bin/env bash
# Installs the Debian 12 packages one job needs, and no more:
#   deps.sh run     running the programs (Qt's libraries, libsodium)
#   deps.sh build   building them: run's packages and the compilers and headers
#   deps.sh test    running the test suite: build's packages, the test libraries, and the
#                   servers and tools the tests start (Samba, sshd, smbnetfs, sshfs, FUSE,
#                   Xvfb, a window manager, packaging checks). On a desktop these start
#                   smbd and sshd as services; install them on a test machine only.
# Without an argument: build. As root it runs apt-get itself; otherwise it prints the one
# line to run and stops when something is missing.
set -euo pipefail

job="${1:-build}"
RUN=(libqt6widgets6 libqt6gui6 libqt6dbus6 qt6-qpa-plugins qt6-translations-l10n libsodium23)
BUILD=(build-essential cmake pkg-config git qt6-base-dev qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools libsodium-dev)
TEST=(
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-liberation2 xvfb xauth x11-xkb-utils xdotool x11-apps imagemagick openbox x11-utils xclip at-spi2-core python3-pyatspi dbus
  lintian desktop-file-utils libglib2.0-bin appstream dpkg-dev file
  samba smbnetfs sshfs openssh-server fuse3 iproute2 vde2 nftables
  python3 clang-format libxcb1-dev
)
case "$job" in
  run) PACKAGES=("${RUN[@]}") ;;
  build) PACKAGES=("${RUN[@]}" "${BUILD[@]}") ;;
  test) PACKAGES=("${RUN[@]}" "${BUILD[@]}" "${TEST[@]}") ;;
  *) echo "usage: deps.sh run|build|test" >&2; exit 2 ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "Installing for $job: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "Missing packages for $job. Run as root:"
  echo "  apt-get install -y --no-install-recommends ${missing[*]}"
  exit 1
fi
