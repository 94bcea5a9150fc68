#!/usr/bin/env bash
# The end of a Windows session with the client running: razeve-chat.exe under Wine (openbox on an
# Xvfb of its own) logs in as Default, which marks the guest profile present; then
# `wineboot --end-session` sends every window WM_QUERYENDSESSION and WM_ENDSESSION as a logoff
# does. The client lets the session end, marks the profile absent and is gone. It runs in a
# Wine prefix of its own: the session's end ends every program of a prefix.
#   session_end.sh BUILD LINUX_BIN
set -euo pipefail
build=$(cd "$1" && pwd)
for tool in Xvfb xdotool xprop openbox; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/deps.sh test)"; exit 77; }
done
work=$(mktemp -d /tmp/razeve-session-end.XXXXXX)
pids=()
client=
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  WINEPREFIX="$work/prefix" /usr/lib/wine/wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  sed 's/^/  client: /' "$work/client.log" 2>/dev/null | head -20
  exit 1
}
wait_until() {
  local until=$((SECONDS + 60))
  while ! "$@"; do
    [ "$SECONDS" -lt "$until" ] || fail "waited a minute for: $*"
    [ -z "$client" ] || kill -0 "$client" 2>/dev/null || fail "the client ended"
    sleep 0.2
  done
}
# shellcheck source=../scripts/lib/openbox_client.sh
. "$(dirname "$0")/../scripts/lib/openbox_client.sh"
start_xvfb
start_openbox
export WINEPREFIX="$work/prefix"
run() { (cd "$build/bin" && exec "$build/wine-run.sh" "$@"); }
share=$(printf 'Z:%s' "$work/chat" | tr / '\\')
run razeve-share.exe init "$share" >/dev/null
run razeve-chat.exe "$share" >"$work/client.log" 2>&1 &
client=$!
pass_registration
log_in_by_keys "$work/chat"
sleep 1
started=$(date +%s%N)
run wineboot --end-session >"$work/wineboot.log" 2>&1 || true
running() { kill -0 "$client" 2>/dev/null; }
for _ in $(seq 60); do running || break; sleep 0.5; done
took_ms=$((($(date +%s%N) - started) / 1000000))
running && fail "the client still runs 30 s after the session's end"
client=
state=$(head -c 1 "$work/chat/Users/Default.fil")
echo "after the session's end (${took_ms} ms later): profile state $state"
[ "$state" = 1 ] || fail "the profile was not marked absent"
echo "the session's end marked the profile absent"
