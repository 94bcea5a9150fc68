#!/usr/bin/env bash
# Clients of both systems on one shared folder: tests/scripts/soak.sh with two soak_client.exe
# under Wine and two Linux soak_client on one local folder for MIXED_SECONDS (default 60). The
# Linux `soak_client check` then finds every message, announcement, complaint, rating and counter
# that any of them caused in the folder exactly as often as it was caused: nothing lost, nothing
# surplus. It prints the operations of each client and of each system.
#   mixed_soak.sh BUILD LINUX_BIN   (build-windows/, and the Linux build's bin/)
set -euo pipefail
build=$(cd "$1" && pwd)
if [ ! -x "$2/soak_client" ] || [ ! -x "$2/razeve-share" ]; then
  echo "SKIP: no Linux soak_client and razeve-share at $2 (bash scripts/build.sh builds them)"
  exit 77
fi
SOAK_WINDOWS_BUILD="$build" SOAK_WINDOWS_CLIENTS=2 SOAK_CLIENTS=4 SOAK_SECONDS="${MIXED_SECONDS:-60}" \
  exec bash "$(dirname "$0")/../scripts/soak.sh" "$2"
