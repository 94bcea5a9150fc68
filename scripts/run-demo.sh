#!/usr/bin/env bash
# Installs what is missing, builds, lays out a demo shared folder (demo-share/) if there
# is none yet, and starts the client in it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh -- razeve-chat razeve-share
if [ ! -d demo-share ]; then
  ./build/bin/razeve-share init demo-share
fi
exec ./build/bin/razeve-chat demo-share
