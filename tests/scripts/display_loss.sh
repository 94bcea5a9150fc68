#!/usr/bin/env bash
# A client whose display goes away (its X server killed) marks its profile absent before Qt
# ends the process, as SIGTERM does: the built client on an Xvfb of its own, working as the
# start-up profile "Default" (present), then the server killed.
# Usage: display_loss.sh BINDIR. Exits 77 (skipped) where a tool is missing (scripts/deps.sh
# installs them).
set -euo pipefail
bin="$(cd "$1" && pwd)"

for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed (bash scripts/deps.sh test)"; exit 77; }
done

work="$(mktemp -d /tmp/razeve-display-loss.XXXXXX)"
share="$work/share"
source "$(dirname "$0")/lib/script_run.sh"

state() { head -1 "$share/Users/Default.fil" | tr -d '\r'; }

run() {
  local what="$1" signal="$2"
  rm -f "$work/display"
  # The server picks a free display and names it.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  local xvfb=$!
  pids+=("$xvfb")
  wait_until test -s "$work/display"
  export DISPLAY=":$(head -1 "$work/display")"

  # Present, as a login would have left it.
  sed -i '1s/.*/2\r/' "$share/Users/Default.fil"
  (cd "$share" && exec env QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work" "$bin/razeve-chat" >"$work/client.log" 2>&1) &
  local client=$!
  pids+=("$client")
  # The registration window shows once the start-up tick ran; a refresh tick later the
  # profile buffer holds the profile.
  wait_until xdotool search --onlyvisible --name '^Вход пользователя в Чат'
  sleep 1
  [ "$(state)" = 2 ] || fail "$what: Default is not present before ($(state))"

  kill "-$signal" "$xvfb"
  local status=0 i
  for i in $(seq 100); do kill -0 "$client" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$client" 2>/dev/null && fail "$what: the client still runs 10 s after its display went away"
  wait "$client" || status=$?
  wait "$xvfb" 2>/dev/null || true
  grep -q "The X11 connection broke" "$work/client.log" || fail "$what: the client did not see its display go"
  [ "$(state)" = 1 ] || fail "$what: the profile is left at state $(state) (client status $status)"
  echo "ok: $what: the profile is marked absent (client status $status)"
}

# As root, a folder of its own: init refuses one of root's, which no member could write.
[ "$(id -u)" -ne 0 ] || install -d -o nobody "$share"
"$bin/razeve-share" init "$share" >/dev/null

run "X server killed" KILL
run "X server ended" TERM
echo "display loss passed"
