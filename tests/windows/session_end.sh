#!/usr/bin/env bash
# The end of a Windows session with the client running: razeve-chat.exe under Wine on an X display
# (the one in DISPLAY, else an Xvfb of its own) works in a folder whose guest profile is marked
# present; `wineboot --end-session` sends every window WM_QUERYENDSESSION and WM_ENDSESSION as a
# logoff does. The client lets the session end, marks the profile absent and is gone.
# It runs in a Wine prefix of its own: the session's end ends every program of a prefix.
#   session_end.sh BUILD LINUX_BIN
set -euo pipefail
build=$(cd "$1" && pwd)
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/deps.sh test)"; exit 77; }
done
scratch=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  WINEPREFIX="$scratch/prefix" /usr/lib/wine/wineserver -k 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$scratch/display" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(cat "$scratch/display")"
fi
export WINEPREFIX="$scratch/prefix"
run() { (cd "$build/bin" && "$build/wine-run.sh" "$@"); }
share=$(printf 'Z:%s' "$scratch/chat" | tr / '\\')
run razeve-share.exe init "$share" >/dev/null
profile="$scratch/chat/Users/Default.fil"
# The guest profile present, as a client that logged in leaves it.
printf '2\r\n' >"$scratch/state" && tail -n +2 "$profile" >>"$scratch/state" && cp "$scratch/state" "$profile"
run razeve-chat.exe "$share" >"$scratch/client.log" 2>&1 &
client=$!
pids+=($client)
window=
for _ in $(seq 120); do
  window=$(xdotool search --onlyvisible --name "^Вход пользователя в Чат" 2>/dev/null | head -1) || true
  [ -n "$window" ] && break
  kill -0 "$client" 2>/dev/null || { echo "FAIL: the client ended:"; cat "$scratch/client.log"; exit 1; }
  sleep 0.5
done
[ -n "$window" ] || { echo "FAIL: the client showed no registration window within a minute"; exit 1; }
sleep 1 # a refresh tick or two under the guest profile
[ "$(head -c 1 "$profile")" = 2 ] || { echo "FAIL: the profile was not present before the session's end"; exit 1; }
started=$(date +%s%N)
run wineboot --end-session >"$scratch/wineboot.log" 2>&1 || true
for _ in $(seq 60); do kill -0 "$client" 2>/dev/null || break; sleep 0.5; done
took_ms=$((($(date +%s%N) - started) / 1000000))
if kill -0 "$client" 2>/dev/null; then
  echo "FAIL: the client still runs 30 s after the session's end"; exit 1
fi
state=$(head -c 1 "$profile")
echo "after the session's end (${took_ms} ms later): profile state $state"
[ "$state" = 1 ] || { echo "FAIL: the profile was not marked absent"; cat "$scratch/client.log"; exit 1; }
echo "the session's end marked the profile absent"
