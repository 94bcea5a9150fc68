#!/usr/bin/env bash
# End to end: the built razeve-chat as its own process under Xvfb, in a shared folder laid
# out by "razeve-share init", driven as a person would with xdotool (mouse clicks at the
# controls' places, typed Cyrillic text): registration, login, one message. Then the shared
# folder's files are compared byte for byte with what those steps must write. Screenshots
# of every window it opened go to e2e/ next to the bin dir.
# Usage: e2e.sh BINDIR. Exits 77 (skipped) where Xvfb, xdotool or ImageMagick is missing
# (scripts/deps.sh test installs them).
set -euo pipefail
bin="$(cd "$1" && pwd)"

for tool in xvfb-run xauth xdotool xkbcomp import iconv; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed (as root: bash scripts/deps.sh test, or apt-get install xvfb xauth xdotool imagemagick)"
    exit 77
  fi
done
for tool in razeve-chat razeve-share; do
  [ -x "$bin/$tool" ] || { echo "missing $bin/$tool"; exit 1; }
done

# Everything below runs on its own X server: start one and run this script again inside it.
# -noreset: the server keeps the keyboard map set below when its last client disconnects.
if [ -z "${RAZEVE_E2E_ON_XVFB:-}" ]; then
  export RAZEVE_E2E_ON_XVFB=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" bash "$0" "$@"
fi

out="$(dirname "$bin")/e2e"
rm -rf "$out"
mkdir -p "$out"
work="$(mktemp -d /tmp/razeve-e2e.XXXXXX)"
share="$work/share"
client_pid=""
cleanup() {
  if [ -n "$client_pid" ] && kill -0 "$client_pid" 2>/dev/null; then
    kill "$client_pid" 2>/dev/null || true
    wait "$client_pid" 2>/dev/null || true
  fi
  # The shared folder as the test left it, for a look afterwards.
  [ -d "$share" ] && cp -a "$share" "$out/share"
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  import -window root "$out/failure.png" 2>/dev/null || true
  {
    echo "screen at the failure: $out/failure.png; client output:"
    sed 's/^/  /' "$work/client.log" 2>/dev/null || true
    local f
    for f in "$share"/*.fil "$share"/Users/*.fil; do
      [ -f "$f" ] || continue
      echo "${f#"$share"/}:"
      iconv -f CP1251 -t UTF-8 "$f" | sed 's/^/  /'
    done
  } >&2
  exit 1
}

# How long a step may take to show its effect before the test gives up. Generous: each
# wait ends as soon as its condition holds, so only a failing run waits this long.
deadline="${E2E_WAIT_SECONDS:-60}"

# The window whose caption matches (a regular expression), once it is on the screen.
wait_window() {
  local name="$1" id="" until=$((SECONDS + deadline))
  while [ "$SECONDS" -lt "$until" ]; do
    id="$(xdotool search --onlyvisible --name "$name" 2>/dev/null | head -1 || true)"
    [ -n "$id" ] && { echo "$id"; return 0; }
    kill -0 "$client_pid" 2>/dev/null || fail "the client ended while waiting for \"$name\""
    sleep 0.1
  done
  fail "no window \"$name\" within $deadline s"
}

wait_gone() {
  local id="$1" until=$((SECONDS + deadline))
  while [ "$SECONDS" -lt "$until" ]; do
    xdotool search --onlyvisible --name . 2>/dev/null | grep -qx "$id" || return 0
    sleep 0.1
  done
  fail "window $id is still on the screen after $deadline s"
}

# Waits until a command succeeds.
wait_until() {
  local until=$((SECONDS + deadline))
  while [ "$SECONDS" -lt "$until" ]; do
    "$@" && return 0
    sleep 0.1
  done
  fail "timed out after $deadline s waiting for: $*"
}

# A click at a point of a window's client area. There is no window manager under Xvfb, so
# the window is given the keyboard focus first, as a click-to-focus window manager would.
click() {
  local win="$1" x="$2" y="$3"
  eval "$(xdotool getwindowgeometry --shell "$win")"
  xdotool windowfocus --sync "$win"
  xdotool mousemove --sync $((X + x)) $((Y + y)) click 1
  sleep 0.3
}

# A click at the centre of a control given as in the layout tables: left, top, width, height.
click_control() {
  click "$1" $(($2 + $4 / 2)) $(($3 + $5 / 2))
}

# xdotool types a character that is on no key (every Cyrillic one) by binding it to a
# spare key, pressing it, and unbinding it half the delay later; a client that reads the
# new keyboard map only after the unbinding sees no character, and on a busy machine
# letters went missing so. Instead every character outside ASCII the steps type is put on
# a key of its own once, before the client starts: keys that only send multimedia
# commands nobody presses here. xdotool then finds each character on the keyboard and
# never changes the map while the client runs, whatever the delay.
bind_characters() {
  local keysyms
  keysyms="$(printf '%s' "$*" | iconv -f UTF-8 -t UTF-32BE | od -An -v -tx4 --endian=big | tr -s ' ' '\n' |
    sort -u | while read -r code; do
      if [ -n "$code" ] && [ $((16#$code)) -gt 127 ]; then printf 'U%04X ' $((16#$code)); fi
    done)" || fail "cannot list the characters to type"
  xkbcomp -xkb "$DISPLAY" "$work/keymap.xkb" 2>/dev/null || fail "cannot read the keyboard map"
  awk -v keysyms="$keysyms" '
    BEGIN { n = split(keysyms, sym, " ") }
    /^xkb_symbols/ { symbols = 1 }
    symbols && used < n && /^ *key <[A-Z0-9]+> *\{ *\[ *XF86[A-Za-z0-9_]* *\] *\};$/ {
      match($0, /<[A-Z0-9]+>/)
      print "    key " substr($0, RSTART, RLENGTH) " { [ " sym[++used] " ] };"
      next
    }
    { print }
    END { if (used < n) exit 1 }' "$work/keymap.xkb" >"$work/typing.xkb" \
    || fail "too few spare keys for the characters to type: $keysyms"
  xkbcomp -w 0 "$work/typing.xkb" "$DISPLAY" 2>/dev/null || fail "cannot set the keyboard map"
  xkbcomp -xkb "$DISPLAY" "$work/keymap.xkb" 2>/dev/null || fail "cannot read the keyboard map"
  local keysym
  for keysym in $keysyms; do
    grep -q "\[ *$keysym *\]" "$work/keymap.xkb" || fail "$keysym is on no key after setting the keyboard map"
  done
}

type_text() {
  xdotool type --delay "${E2E_TYPE_DELAY:-20}" "$1"
  sleep 0.2
}

# Replaces a line edit's text as a person does: select all, then type.
retype() {
  xdotool key ctrl+a
  type_text "$1"
}

shot() {
  import -window root "$out/$1.png"
}

cp1251() {
  printf '%s' "$1" | iconv -f UTF-8 -t CP1251
}

# Lines in UTF-8, written as the program writes them: Windows-1251, each ended by CR LF.
expect_file() {
  local file="$1"
  shift
  local line
  : >"$work/expected"
  for line in "$@"; do
    { cp1251 "$line"; printf '\r\n'; } >>"$work/expected"
  done
  cmp -s "$work/expected" "$share/$file" || {
    echo "expected $file:"; od -c "$work/expected" | head -20
    echo "found:"; od -c "$share/$file" 2>/dev/null | head -20
    fail "$file differs"
  }
  echo "ok: $file ($(wc -c <"$share/$file") bytes)"
}

name="Анна Ёлкина"
password="секрет 1"
home="Москва, ул. Ленина, 1"
email="anna@пример.рф"
about="Люблю чай"
rating="Отлично, спасибо"
message="Привет всем! Ёжик №1"

# As root, a folder of its own: init refuses one of root's, which no member could write.
[ "$(id -u)" -ne 0 ] || install -d -o nobody "$share"
"$bin/razeve-share" init "$share" >/dev/null
cp -a "$share" "$work/initial"
bind_characters "$name" "$password" "$home" "$email" "$about" "$rating" "$message"

# Russian regional settings for the journals' time stamp where the system has them;
# otherwise C.UTF-8 (naming a locale the system lacks would leave the client in plain C,
# whose window titles xdotool can no longer match).
if locale -a 2>/dev/null | grep -qix 'ru_RU\.utf-\?8'; then lang=ru_RU.UTF-8; else lang=C.UTF-8; fi
cd "$share"
env -u LC_ALL -u LC_TIME LANG="$lang" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work" \
  "$bin/razeve-chat" >"$work/client.log" 2>&1 &
client_pid=$!
cd - >/dev/null

# Registration: the first window the participant sees, centred on the screen.
reg="$(wait_window '^Вход пользователя в Чат \(Author: Zudazar\)$')"
sleep 0.5
click_control "$reg" 8 16 209 21;   retype "$name"       # E1
click_control "$reg" 8 48 209 21;   retype "$password"   # E2
click_control "$reg" 8 80 209 21;   retype "$home"       # E3
click_control "$reg" 8 112 209 21;  retype "$email"      # E4
click_control "$reg" 8 144 209 129; type_text "$about"   # M1 empties itself on focus
click_control "$reg" 224 152 233 21; retype "$rating"    # CB, a rating of one's own
shot 1-registration
started="$(date +%s)"
click_control "$reg" 224 16 233 57                       # Button2 "Подтвердить и сохранить"
wait_gone "$reg"

# The refresh cycle brings up the main window and, in front of it, the login window.
cat="$(wait_window '^Razeve-Chat  \( This program was created by Zudazar \)$')"
login="$(wait_window '^Смена пользователя$')"
sleep 0.5
click_control "$login" 0 40 353 21;  type_text "$name"      # name empties itself on focus
click_control "$login" 0 120 353 21; type_text "$password"  # pas too
shot 2-login
click_control "$login" 8 152 137 81                         # OK "Подтвердить"
wait_gone "$login"

# The main window is shown maximised; with no window manager to do it, make it fill the
# screen as one would. Its controls then lie below the menu bar unscrolled.
xdotool windowmove --sync "$cat" 0 0
xdotool windowsize --sync "$cat" 1280 1024
sleep 0.5
menu="${E2E_MENU_BAR:-18}"   # height of the menu bar with the window font here
# shellcheck source=lib/main_window.sh
. "$(dirname "$0")/lib/main_window.sh"
click "$cat" $(main_point "$cat" "$menu" $((32 + 985 / 2)) $((640 + 10)))    # M3: announces the nickname, empties itself
wait_until test -f "$share/text.fil"
type_text "$message"
click "$cat" $(main_point "$cat" "$menu" $((808 + 193 / 2)) $((472 + 105 / 2)))  # B1 "Отправить"
wait_until grep -q "$(cp1251 "$message")" "$share/text.fil"
sleep 1   # a refresh tick or two, so the window shows the new count
shot 3-chat
finished="$(date +%s)"

if xdotool search --onlyvisible --name '^Razeve-Chat$' >/dev/null 2>&1; then
  fail "an error box is on the screen"
fi
kill -0 "$client_pid" 2>/dev/null || fail "the client ended"

# The chat log: the announcement of the nickname (the log did not exist, so nothing comes
# before it), then the message block.
expect_file text.fil "Имя вошел как $name" "---$name---" "$message" " "
# The new profile: present after the login, one message written.
expect_file "Users/$name.fil" 2 0 "$password" 1 0 "Ничего нет" "$home" "$email" "$about" 1
# The rating journal: one line, the time stamp of the registration and the rating. The
# stamp is the short date and the long time: "22.12.2026 14:05:09" in Russian settings,
# "22 Dec 2026 14:05:09" in C.
line="$(head -c 200 "$share/Comms.fil" | iconv -f CP1251 -t UTF-8)"
stamp="${line%% "$rating"*}"
if [[ "$stamp" =~ ^([0-9]{2})\.([0-9]{2})\.([0-9]{4})\ ([0-9]{2}:[0-9]{2}:[0-9]{2})$ ]]; then
  when="$(date -d "${BASH_REMATCH[3]}-${BASH_REMATCH[2]}-${BASH_REMATCH[1]} ${BASH_REMATCH[4]}" +%s)"
elif [[ "$lang" == C.* && "$stamp" =~ ^[0-9]{1,2}\ [A-Z][a-z]{2}\ [0-9]{4}\ [0-9]{2}:[0-9]{2}:[0-9]{2}$ ]]; then
  when="$(LC_ALL=C date -d "$stamp" +%s)"
else
  fail "Comms.fil does not begin with a time stamp: $(od -c "$share/Comms.fil" | head -3)"
fi
[ "$when" -ge $((started - 1)) ] && [ "$when" -le $((finished + 1)) ] \
  || fail "the time stamp $stamp is not the time of the registration"
expect_file Comms.fil "$stamp $rating"
# Nothing else changed.
for f in Users/Default.fil Banner.fil History.fil; do
  cmp -s "$work/initial/$f" "$share/$f" || fail "$f changed"
done
[ "$(ls "$share/Users" | wc -l)" -eq 2 ] || fail "Users/ holds other files: $(ls "$share/Users")"
echo "ok: Users/Default.fil, Banner.fil and History.fil unchanged"

for s in 1-registration 2-login 3-chat; do
  head -c 8 "$out/$s.png" | od -An -tx1 | grep -q "89 50 4e 47 0d 0a 1a 0a" || fail "no screenshot $s"
done
echo "e2e passed; screenshots in $out"
