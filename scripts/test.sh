#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh -DRAZEVE_WERROR=ON
cd build
ctest --output-on-failure -j"$(nproc)"
