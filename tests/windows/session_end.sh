#!/usr/bin/env bash
# The end of a Windows session with the client running: razeve-chat.exe under Wine on the X display
# of DISPLAY (build-windows.sh --test gives one) works in a folder whose guest profile is marked
# present; `wineboot --end-session` sends every window WM_QUERYENDSESSION and WM_ENDSESSION as a
# logoff does. The client lets the session end, marks the profile absent and is gone.
# It runs in a Wine prefix of its own: the session's end ends every program of a prefix.
#   session_end.sh BUILD LINUX_BIN
set -euo pipefail
build=$(cd "$1" && pwd)
command -v xdotool >/dev/null || { echo "SKIP: xdotool is not installed (scripts/deps.sh test)"; exit 77; }
[ -n "${DISPLAY:-}" ] || { echo "SKIP: no X display (bash scripts/build-windows.sh --test gives one)"; exit 77; }
scratch=$(mktemp -d)
client=
cleanup() {
  [ -z "$client" ] || kill "$client" 2>/dev/null || true
  WINEPREFIX="$scratch/prefix" /usr/lib/wine/wineserver -k 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
export WINEPREFIX="$scratch/prefix"
run() { (cd "$build/bin" && "$build/wine-run.sh" "$@"); }
share=$(printf 'Z:%s' "$scratch/chat" | tr / '\\')
run razeve-share.exe init "$share" >/dev/null
profile="$scratch/chat/Users/Default.fil"
# The guest profile present, as a client that logged in leaves it.
printf '2\r\n' >"$scratch/state" && tail -n +2 "$profile" >>"$scratch/state" && cp "$scratch/state" "$profile"
run razeve-chat.exe "$share" >"$scratch/client.log" 2>&1 &
client=$!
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
