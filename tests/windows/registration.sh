#!/usr/bin/env bash
# The client under Wine on an X display (the one in DISPLAY, else an Xvfb of its own): started on a
# folder razeve-share.exe laid out, it shows the registration window with its Russian title; a
# picture of the window lands in BUILD/screenshots/Reg-wine.png (and in OUT when given).
#   registration.sh BUILD LINUX_BIN [OUT]
set -euo pipefail
build=$(cd "$1" && pwd)
out="${3:-}"
for tool in Xvfb xdotool xwininfo import; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/deps.sh test)"; exit 77; }
done
scratch=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$scratch/display" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(cat "$scratch/display")"
fi
cd "$build/bin"
share=$(printf 'Z:%s' "$scratch/chat" | tr / '\\')
"$build/wine-run.sh" razeve-share.exe init "$share" >/dev/null
# Ending wine-run.sh ends the client; the client's windows carry the pid of its own process.
"$build/wine-run.sh" razeve-chat.exe "$share" >"$scratch/client.log" 2>&1 &
pids+=($!)
client=
for _ in $(seq 100); do
  client=$(pgrep -P "${pids[-1]}" -f 'razeve-chat\.exe' | head -1) && break
  sleep 0.1
done
[ -n "$client" ] || { echo "FAIL: the client did not start:"; cat "$scratch/client.log"; exit 1; }
title="Вход пользователя в Чат (Author: Zudazar)"
window=
for _ in $(seq 120); do
  window=$(xdotool search --all --onlyvisible --pid "$client" --name "^Вход пользователя в Чат" 2>/dev/null | head -1) || true
  [ -n "$window" ] && break
  kill -0 "${pids[-1]}" 2>/dev/null || { echo "FAIL: the client ended:"; cat "$scratch/client.log"; exit 1; }
  sleep 0.5
done
[ -n "$window" ] || { echo "FAIL: no registration window \"$title\" within a minute"; xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null; exit 1; }
[ "$(xdotool getwindowname "$window")" = "$title" ] || { echo "FAIL: the window is titled \"$(xdotool getwindowname "$window")\""; exit 1; }
# Any other window of the client is a failure once the start is over (the main window is shown
# for a moment before the registration window): an error box would say what went wrong.
for _ in $(seq 20); do
  sleep 0.5
  mine=$(xdotool search --all --onlyvisible --pid "$client" --name . 2>/dev/null || true)
  grep -qx "$window" <<<"$mine" || { echo "FAIL: the registration window is gone ($mine)"; exit 1; }
  others=$(grep -vx "$window" <<<"$mine" || true)
  [ -z "$others" ] && break
done
for other in $others; do
  echo "FAIL: the client shows another window too: \"$(xdotool getwindowname "$other")\""; exit 1
done
sleep 1 # the window's first paint
mkdir -p "$build/screenshots"
shot="$build/screenshots/Reg-wine.png"
# Wine's windows draw into the screen, not into their own X window's picture: cut it from the
# root, where the window stands still (Wine may still move it just after showing it).
place() { xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
  /Width:/ {w=$NF} /Height:/ {h=$NF} END {print w "x" h "+" x "+" y}'; }
geometry=$(place)
for _ in $(seq 20); do
  sleep 0.25
  [ "$(place)" = "$geometry" ] && break
  geometry=$(place)
done
import -window root -crop "$geometry" +repage "$shot"
colours=$(convert "$shot" -format %k info:)
[ "$colours" -gt 8 ] || { echo "FAIL: the picture of the window is blank ($colours colours): $shot"; exit 1; }
[ -z "$out" ] || cp "$shot" "$out/"
echo "the registration window \"$title\" is shown: $shot"
