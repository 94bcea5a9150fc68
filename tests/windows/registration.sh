#!/usr/bin/env bash
# The client under Wine on an X display (the one in DISPLAY, else an Xvfb of its own): started on a
# folder razeve-share.exe laid out, it shows the registration window with its Russian title; a
# picture of the window lands in BUILD/screenshots/Reg-wine.png (and in OUT when given).
#   registration.sh BUILD LINUX_BIN [OUT]
set -euo pipefail
build=$(cd "$1" && pwd)
out="${3:-}"
for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/deps.sh test)"; exit 77; }
done
scratch=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$scratch/display" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(cat "$scratch/display")"
fi
run() { (cd "$build/bin" && "$build/wine-run.sh" "$@"); }
share=$(printf 'Z:%s' "$scratch/chat" | tr / '\\')
run razeve-share.exe init "$share" >/dev/null
run razeve-chat.exe "$share" >"$scratch/client.log" 2>&1 &
pids+=($!)
title="Вход пользователя в Чат (Author: Zudazar)"
window=
for _ in $(seq 120); do
  window=$(xdotool search --onlyvisible --name "^Вход пользователя в Чат" 2>/dev/null | head -1) || true
  [ -n "$window" ] && break
  kill -0 "${pids[-1]}" 2>/dev/null || { echo "FAIL: the client ended:"; cat "$scratch/client.log"; exit 1; }
  sleep 0.5
done
[ -n "$window" ] || { echo "FAIL: no registration window \"$title\" within a minute"; xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null; exit 1; }
[ "$(xdotool getwindowname "$window")" = "$title" ] || { echo "FAIL: the window is titled \"$(xdotool getwindowname "$window")\""; exit 1; }
sleep 2 # the window's first paint
mkdir -p "$build/screenshots"
shot="$build/screenshots/Reg-wine.png"
import -window "$window" "$shot"
head -c 8 "$shot" | od -An -tx1 | grep -q "89 50 4e 47 0d 0a 1a 0a" || { echo "FAIL: not a PNG: $shot"; exit 1; }
[ -z "$out" ] || cp "$shot" "$out/"
echo "the registration window \"$title\" is shown: $shot"
