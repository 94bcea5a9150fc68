#!/usr/bin/env bash
# Reading the chat under a real window manager (openbox on Xvfb): the member scrolls back
# while another process appends to text.fil, and the lines in sight stay while a sign tells
# of new lines below; a line selected with the mouse is copied with Ctrl+C from the message
# line (read back with xclip); the export refuses to write over History.fil; SIGTERM marks
# the profile absent ("1"); a draft stays through Tab, Shift+Tab, Ctrl+F and Escape; the view
# takes the focus by Tab and reads a message of 15 000 characters to its end, and at the end it
# follows another such message and the log cut back before them. Screenshots of the
# sign, a wrapped long message, the context menu and the long message's end go to
# screenshots-reading/ next to the bin dir.
# Usage: reading.sh BINDIR. Exits 77 (skipped) where a tool is missing (scripts/deps.sh
# installs them).
set -euo pipefail
bin="$(cd "$1" && pwd)"

for tool in xvfb-run xauth openbox xdotool xprop xwininfo xclip import compare iconv; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed (as root: bash scripts/deps.sh)"
    exit 77
  fi
done
[ -x "$bin/razeve-chat" ] && [ -x "$bin/razeve-share" ] || { echo "missing $bin/razeve-chat or razeve-share"; exit 1; }

if [ -z "${RAZEVE_READING_ON_XVFB:-}" ]; then
  export RAZEVE_READING_ON_XVFB=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" bash "$0" "$@"
fi

out="$(dirname "$bin")/screenshots-reading"
rm -rf "$out"
mkdir -p "$out"
work="$(mktemp -d /tmp/razeve-reading.XXXXXX)"
share="$work/share"
client_pid=""
wait_seconds="${READING_WAIT_SECONDS:-60}"
# The file the export must not change.
history_unchanged() {
  [ ! -f "$share/History.fil" ] || echo "  History.fil: $(md5sum <"$share/History.fil") (was ${history_before:-})"
}
fail_more=history_unchanged
# shellcheck source=lib/script_run.sh
. "$(dirname "$0")/lib/script_run.sh"
cp1251() { printf '%s' "$1" | iconv -f UTF-8 -t CP1251; }

# shellcheck source=lib/openbox_client.sh
. "$(dirname "$0")/lib/openbox_client.sh"
start_openbox

# As root, a folder of its own: init refuses one of root's, which no member could write.
[ "$(id -u)" -ne 0 ] || install -d -o nobody "$share"
"$bin/razeve-share" init "$share" >/dev/null
# A log of 300 message blocks, one of them long enough to wrap in the view.
{
  for i in $(seq 1 100); do
    cp1251 "---Аня---"; printf '\r\n'
    cp1251 "сообщение номер $i"; printf '\r\n'
    printf ' \r\n'
  done
  cp1251 "---Боря---"; printf '\r\n'
  for _ in $(seq 1 12); do cp1251 "длинное сообщение, которое не помещается в одну строку окна чата, "; done
  printf '\r\n \r\n'
} >"$share/text.fil"
history_before="$(md5sum <"$share/History.fil")"

(cd "$share" && exec env QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work" "$bin/razeve-chat") >"$work/client.log" 2>&1 &
client_pid=$!
pids+=("$client_pid")

wait_until visible "$Reg"
xdotool windowactivate --sync "$(window "$Reg")"
sleep 0.5
for _ in 1 2 3 4 5 6 7 8; do xdotool key Tab; done
xdotool key Return
wait_until visible "$IntP"
wait_until visible "$CAT"
cat="$(window "$CAT")"
login="$(window "$IntP")"
xdotool windowactivate --sync "$login"
sleep 0.3
xdotool key Tab
xdotool type --delay 20 Default
xdotool key Tab Return
present() { head -c 1 "$share/Users/Default.fil" | grep -q 2; }
wait_until present
wait_until test -z "$(window "$IntP")"
sleep 1

eval "$(xwininfo -id "$cat" | awk -F: '/Absolute upper-left X/ {print "x=" $2+0} /Absolute upper-left Y/ {print "y=" $2+0}')"
menu="${READING_MENU_BAR:-18}"
# shellcheck source=lib/main_window.sh
. "$(dirname "$0")/lib/main_window.sh"
# The chat view's place on the screen (left 32, top 0 below the menu bar, taking the rest).
read -r vx vy vw vh < <(main_view "$cat" "$menu")
vx=$((x + vx)); vy=$((y + vy))
view_shot() { import -window root -crop "${vw}x$2+$vx+$((vy + $3))" "$work/$1.png"; }
same() { [ "$(compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1 || true)" = 0 ]; }

# Into the message line: the nickname line, left empty, announces nothing.
read -r mx my < <(main_point "$cat" "$menu" $((32 + 400)) 650)
xdotool mousemove --sync $((x + mx)) $((y + my)) click 1
sleep 0.7
log_size="$(stat -c %s "$share/text.fil")"

# Scroll back fifteen notches, then another process appends two message blocks.
xdotool mousemove --sync $((vx + 300)) $((vy + 200))
for _ in $(seq 1 15); do xdotool click 4; done
sleep 1.2
view_shot before 400 0
{ cp1251 "---Вера---"; printf '\r\n'; cp1251 "новое сообщение сверху не видно"; printf '\r\n \r\n'; } >>"$share/text.fil"
sleep 1.5
view_shot after 400 0
same before after || fail "the lines in sight moved after another client's message"
import -window root -crop "${vw}x${vh}+$vx+$vy" "$out/new-lines-sign.png"
view_shot corner-with-sign 60 $((vh - 60))
# The sign: the bottom of the view differs from what the same view shows at the end.
xdotool mousemove --sync $((vx + 300)) $((vy + 200))
sleep 2
view_shot after-wait 400 0
same before after-wait || fail "a later tick moved the lines in sight"
echo "ok: the view kept its place while the log grew ($log_size -> $(stat -c %s "$share/text.fil") bytes)"

# Ctrl+End in the message line leads to the end; the wrapped long message is then in sight.
xdotool key ctrl+End
sleep 0.7
view_shot at-end 60 $((vh - 60))
same corner-with-sign at-end && fail "the view's bottom did not change at the end"
import -window root -crop "${vw}x${vh}+$vx+$vy" "$out/wrapped-long-message.png"

# Copy: Ctrl+Home, then a drag over the first line, then Ctrl+C in the message line.
xdotool key ctrl+Home
sleep 0.5
printf 'before' | xclip -selection clipboard
xdotool mousemove --sync $((vx + 4)) $((vy + 8)) mousedown 1
xdotool mousemove --sync $((vx + 700)) $((vy + 8))
xdotool mouseup 1
sleep 0.3
xdotool key ctrl+c
sleep 0.5
copied="$(xclip -o -selection clipboard)"
[ "$copied" = "---Аня---" ] || fail "the clipboard holds '$copied', not the first line"
echo "ok: copied \"$copied\" (read back with xclip)"

# The context menu.
xdotool mousemove --sync $((vx + 200)) $((vy + 60)) click 3
sleep 0.7
import -window root -crop "520x300+$vx+$vy" "$out/context-menu.png"
xdotool key Escape
sleep 0.3

# Export over History.fil: "Окно чата", "Сохранить", ".fil", the name typed in Qt's dialog.
xdotool mousemove --sync $((x + 30)) $((y + menu / 2)) click 1
sleep 0.5
xdotool key Down Down Down Return
wait_until visible '^Сохранение$'
scb="$(window '^Сохранение$')"
eval "$(xwininfo -id "$scb" | awk -F: '/Absolute upper-left X/ {print "sx=" $2+0} /Absolute upper-left Y/ {print "sy=" $2+0}')"
xdotool mousemove --sync $((sx + 200)) $((sy + 50)) click 1   # Button2 ".fil"
sleep 1
xdotool type --delay 10 "$share/History"
xdotool key Return
wait_until visible '^Razeve-Chat$'
import -window root "$out/export-refused.png"
xdotool key Return
sleep 0.5
[ "$(md5sum <"$share/History.fil")" = "$history_before" ] || fail "History.fil was changed by the export"
echo "ok: the export over History.fil was refused and the file is unchanged"

# A draft in the message line stays through Tab, Shift+Tab, Ctrl+F and Escape (read back with
# Ctrl+A, Ctrl+C and xclip).
xdotool mousemove --sync $((x + 32 + 400)) $((y + menu + 650)) click 1
sleep 0.3
xdotool type --delay 30 "draft message"
xdotool key Tab
sleep 0.2
xdotool key shift+Tab
sleep 0.2
xdotool key ctrl+f
sleep 0.3
xdotool key Escape
sleep 0.3
printf 'before' | xclip -selection clipboard
xdotool key ctrl+a ctrl+c
sleep 0.5
draft="$(xclip -o -selection clipboard)"
[ "$draft" = "draft message" ] || fail "the message line holds '$draft' after Tab, Shift+Tab, Ctrl+F and Escape"
echo "ok: the draft \"$draft\" stayed through Tab, Shift+Tab, Ctrl+F and Escape"

# A message of 15 000 characters, taller than the view, read to its end from the keyboard:
# Tab into the view, then Ctrl+End; the last row (with "КОНЕЦ") sits at the bottom.
long_message() {
  cp1251 "---Вера---"; printf '\r\n'
  for i in $(seq 1 450); do cp1251 "$1$i и ещё немного текста, "; done | head -c 14980
  cp1251 " $2"; printf '\r\n \r\n'
}
size_before_long="$(stat -c %s "$share/text.fil")"
long_message слово КОНЕЦ >>"$share/text.fil"
sleep 1.5
xdotool key Tab
sleep 0.3
xdotool key ctrl+End
sleep 0.7
import -window root -crop "${vw}x${vh}+$vx+$vy" "$out/long-line-end.png"
xdotool key ctrl+Home
sleep 0.5
view_shot long-top 400 0
xdotool key ctrl+End
sleep 0.5
view_shot long-end 400 0
same long-top long-end && fail "Ctrl+End in the view moved nothing"
echo "ok: the view took the focus by Tab and read the long message to its end (long-line-end.png)"
xdotool key shift+Tab

# At the end of the long message, another one comes (the end moves past the line it started
# in), then the log is cut back before both (the line in sight is gone): each tick leaves the
# view at the end, as Ctrl+End then shows it.
follows() {
  sleep 1.5
  view_shot "$1-tick" "$vh" 0
  xdotool key ctrl+End
  sleep 0.5
  view_shot "$1-end" "$vh" 0
  same "$1-tick" "$1-end" || fail "after $2 the view does not show the end"
}
long_message другое ФИНИШ >>"$share/text.fil"
follows second-long "a second long message"
truncate -s "$size_before_long" "$share/text.fil"
follows cut-back "the log was cut back before the line in sight"
echo "ok: at the end, the view followed a second long message and the log cut back before it"

# SIGTERM: the profile's state line becomes "1".
kill -TERM "$client_pid"
wait "$client_pid" 2>/dev/null || true
state="$(head -c 1 "$share/Users/Default.fil")"
[ "$state" = 1 ] || fail "after SIGTERM the profile state is '$state'"
echo "ok: SIGTERM left the profile state \"1\""
# No announcement of an empty nickname.
LC_ALL=C grep -q "$(cp1251 "вошел как ")"$'\r' "$share/text.fil" && fail "an empty nickname was announced"
echo "reading checks passed; screenshots in $out"
