#!/usr/bin/env bash
# Screenshots of every window under Xvfb, saved in build/screenshots/ for a person to look at.
# Skips (exit 77) where Xvfb is missing.
set -euo pipefail
bin="$1"
out="$(dirname "$bin")/screenshots"
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "SKIP: xvfb-run is not installed"
  exit 77
fi
rm -rf "$out"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24" "$bin/screenshot_windows" "$out"
for w in CAT BANNER SCB QM IntP Cadm PPos hist Reg Admin Dev CAT-black CAT-blue CAT-mixed3 CAT-navy; do
  f="$out/$w.png"
  [ -s "$f" ] || { echo "missing screenshot $f"; exit 1; }
  # A PNG starts with its signature.
  head -c 8 "$f" | od -An -tx1 | grep -q "89 50 4e 47 0d 0a 1a 0a" || { echo "not a PNG: $f"; exit 1; }
done
echo "screenshots in $out"
