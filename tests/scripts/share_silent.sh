#!/usr/bin/env bash
# The built client under openbox on Xvfb while another client holds the shared folder's lock
# for six seconds: the message typed meanwhile shows at once, "Отправить" pressed three times
# sends it once. The share answers the wait's looks at the lock all along, so the status line
# says the send is under way, not that the share does not answer. Screenshots of the wait and
# of the state after it go to share_silent/ next to the bin dir.
# Usage: share_silent.sh BINDIR. Exits 77 (skipped) where a tool is missing (scripts/deps.sh
# installs them).
set -euo pipefail
bin="$(cd "$1" && pwd)"

for tool in xvfb-run xauth openbox xdotool xprop xwininfo import; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed (as root: bash scripts/deps.sh)"
    exit 77
  fi
done
for tool in razeve-chat razeve-share store_hold_lock; do
  [ -x "$bin/$tool" ] || { echo "missing $bin/$tool"; exit 1; }
done

if [ -z "${RAZEVE_SILENT_ON_XVFB:-}" ]; then
  export RAZEVE_SILENT_ON_XVFB=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" bash "$0" "$@"
fi

out="$(dirname "$bin")/share_silent"
rm -rf "$out"
mkdir -p "$out"
work="$(mktemp -d /tmp/razeve-silent.XXXXXX)"
share="$work/share"
wait_seconds="${SILENT_WAIT_SECONDS:-60}"
# shellcheck source=lib/script_run.sh
. "$(dirname "$0")/lib/script_run.sh"

# shellcheck source=lib/openbox_client.sh
. "$(dirname "$0")/lib/openbox_client.sh"
start_openbox
start_client "$share"
# Registration passed to the login, the login as Default, by keys.
pass_registration
cat="$(window "$CAT")"
log_in_by_keys "$share"
sleep 1

# The main window's client area on the screen; its controls lie below the menu bar.
eval "$(xwininfo -id "$cat" | awk -F: '/Absolute upper-left X/ {print "x=" $2+0} /Absolute upper-left Y/ {print "y=" $2+0}')"
menu="${SILENT_MENU_BAR:-18}"
# shellcheck source=lib/main_window.sh
. "$(dirname "$0")/lib/main_window.sh"
# A move to the point (a move --sync to where the pointer already is waits long), then
# the clicks given, 150 ms apart.
click_at() {
  xdotool mousemove --sync $((x + $1)) $((y + $2))
  xdotool click --repeat "${3:-1}" --delay 150 1
  sleep 0.2
}

# Another client takes the lock and holds it for six seconds.
"$bin/store_hold_lock" "$share" 6000 >"$work/hold.log" 2>&1 &
pids+=($!)
wait_until grep -q locked "$work/hold.log"
click_at $(main_point "$cat" "$menu" $((32 + 985 / 2)) $((640 + 10)))   # M3, which empties itself
xdotool type --delay 20 "Hello from the queue"
click_at $(main_point "$cat" "$menu" $((808 + 193 / 2)) $((472 + 52))) 3   # B1 "Отправить", three times
sleep 2.5
import -window root "$out/share-does-not-answer.png"
if grep -q "Hello from the queue" "$share/text.fil" 2>/dev/null; then
  fail "the message was written while another client held the lock"
fi

wait_until grep -q released "$work/hold.log"
wait_until grep -q "Hello from the queue" "$share/text.fil"
sleep 1.5
import -window root "$out/share-answers-again.png"
count="$(grep -c "^Hello from the queue" "$share/text.fil" || true)"
[ "$count" -eq 1 ] || fail "the message is in the log $count times, not once"
visible '^Razeve-Chat$' && fail "an error box is on the screen"
for s in share-does-not-answer share-answers-again; do
  head -c 8 "$out/$s.png" | od -An -tx1 | grep -q "89 50 4e 47 0d 0a 1a 0a" || fail "no screenshot $s"
done
echo "share_silent passed; screenshots in $out"
