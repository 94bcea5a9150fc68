#!/usr/bin/env bash
# The source folders are layers: no include points to a higher one, and none forms a loop.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
exec python3 "$here/../layers/layers.py" "$here/../.."
