#!/usr/bin/env bash
# Installs what building and running need (no servers, no test tools), builds, lays out a
# demo shared folder (demo-share/) if there is none yet, and starts the client in it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh build
bash scripts/build.sh -DRAZEVE_TESTS=OFF -DRAZEVE_BENCH=OFF -- razeve-chat razeve-share
if [ ! -d demo-share ]; then
  ./build/bin/razeve-share init demo-share
fi
exec ./build/bin/razeve-chat demo-share
