#!/usr/bin/env bash
# The new-message notice of razeve-chat.exe under Wine, as tests/scripts/attention.sh checks it on
# Linux: with its main window inactive another client's line makes it flash its taskbar button
# (FlashWindowEx), its own line does not.
#   attention.sh BUILD LINUX_BIN   (build-windows/, and the Linux build's bin/)
set -euo pipefail
build=$(cd "$1" && pwd)
if [ ! -x "$2/razeve-share" ]; then
  echo "SKIP: no Linux razeve-share at $2 (bash scripts/build.sh builds it)"
  exit 77
fi
RAZEVE_WINDOWS_BUILD="$build" exec bash "$(dirname "$0")/../scripts/attention.sh" "$2"
