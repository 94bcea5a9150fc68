#!/usr/bin/env bash
# A desktop logout (SIGTERM) while a send waits for another client's lock: the built client
# under openbox on Xvfb, another client (store_hold_lock) holding the shared folder's lock
# for nine seconds. The send is given up within the session's grace, nothing reaches the log,
# the profile is marked absent once the lock is free, and the next start has the text back
# in the message line (read back with xclip) with a note.
# Usage: logout_keeps.sh BINDIR. Exits 77 (skipped) where a tool is missing (scripts/deps.sh
# installs them).
set -euo pipefail
bin="$(cd "$1" && pwd)"

for tool in xvfb-run xauth openbox xdotool xprop xwininfo xclip; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed (as root: bash scripts/deps.sh)"
    exit 77
  fi
done
for tool in razeve-chat razeve-share store_hold_lock; do
  [ -x "$bin/$tool" ] || { echo "missing $bin/$tool"; exit 1; }
done

if [ -z "${RAZEVE_LOGOUT_ON_XVFB:-}" ]; then
  export RAZEVE_LOGOUT_ON_XVFB=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" bash "$0" "$@"
fi

work="$(mktemp -d /tmp/razeve-logout.XXXXXX)"
share="$work/share"
wait_seconds="${LOGOUT_WAIT_SECONDS:-60}"
# The client's settings file is under this home, not the user's.
export XDG_CONFIG_HOME="$work/config"
settings_kept() { cat "$XDG_CONFIG_HOME/razeve-chat/razeve-chat.ini"; }
fail_more=settings_kept
# shellcheck source=lib/script_run.sh
. "$(dirname "$0")/lib/script_run.sh"
# shellcheck source=lib/openbox_client.sh
. "$(dirname "$0")/lib/openbox_client.sh"
# shellcheck source=lib/main_window.sh
. "$(dirname "$0")/lib/main_window.sh"
state() { head -1 "$share/Users/Default.fil" | tr -d '\r'; }
menu="${LOGOUT_MENU_BAR:-18}"
click_at() {
  xdotool mousemove --sync $((x + $1)) $((y + $2))
  xdotool click 1
  sleep 0.2
}
# The main window's place on the screen, and a click into its message line M3; with a status
# line shown (its height the first argument) the lines along the bottom sit that much higher.
into_message_line() {
  cat="$(window "$CAT")"
  eval "$(xwininfo -id "$cat" | awk -F: '/Absolute upper-left X/ {print "x=" $2+0} /Absolute upper-left Y/ {print "y=" $2+0}')"
  click_at $(main_point "$cat" "$menu" $((32 + 985 / 2)) $((640 + 10 - ${1:-0})))
}
text='Typed before the logout'

start_openbox
start_client "$share"
client="${pids[-1]}"
pass_registration
log_in_by_keys "$share"
sleep 1

"$bin/store_hold_lock" "$share" 9000 >"$work/hold.log" 2>&1 &
pids+=($!)
wait_until grep -q locked "$work/hold.log"
into_message_line # the prompt empties itself
xdotool type --delay 20 "$text"
click_at $(main_point "$cat" "$menu" $((808 + 193 / 2)) $((472 + 52))) # B1 "Отправить"
sleep 1
[ "$(state)" = 2 ] || fail "Default is not present before the logout ($(state))"

kill -TERM "$client"
started=$SECONDS
for _ in $(seq 150); do kill -0 "$client" 2>/dev/null || break; sleep 0.1; done
kill -0 "$client" 2>/dev/null && fail "the client still runs 15 s after SIGTERM"
echo "ok: the client ended $((SECONDS - started)) s after SIGTERM"
wait_until grep -q released "$work/hold.log"
if grep -q "$text" "$share/text.fil" 2>/dev/null; then
  fail "the message reached the log although the lock was held past the grace"
fi
[ "$(state)" = 1 ] || fail "the profile is left at state $(state), not absent"
echo "ok: nothing in the log, the profile absent"

# The next start: the text is back in the message line.
(cd "$share" && exec env QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work" "$bin/razeve-chat") >"$work/client.log" 2>&1 &
pids+=($!)
pass_registration
log_in_by_keys "$share"
sleep 1
into_message_line
printf 'before' | xclip -selection clipboard
xdotool key Home shift+End ctrl+c
sleep 0.3
line="$(xclip -o -selection clipboard)"
[ "$line" = "$text" ] || fail "the message line holds \"$line\", not \"$text\""
echo "ok: the message line holds \"$line\" again"
echo "logout_keeps passed"
