#!/usr/bin/env bash
# Installs what building and running need (no servers, no test tools), builds, lays out a
# demo shared folder (demo-share/; init keeps every file that exists) and starts the client in it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh build
bash scripts/build.sh -DRAZEVE_TESTS=OFF -DRAZEVE_BENCH=OFF -- razeve-chat razeve-share
if [ "$(id -u)" -eq 0 ]; then
  # A folder of root's own is one no member could write, and init refuses it: as root the demo
  # folder goes to a group made for it (razeve-demo, with no members; root works in it anyway).
  getent group razeve-demo >/dev/null || groupadd razeve-demo
  ./build/bin/razeve-share init --group razeve-demo demo-share
else
  ./build/bin/razeve-share init demo-share
fi
exec ./build/bin/razeve-chat demo-share
