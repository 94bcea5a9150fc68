#!/usr/bin/env bash
# Under a real window manager (openbox on Xvfb), at 800x600 and at 1920x1200: the start-up
# sequence leaves the main window maximised as the window manager sees it (_NET_WM_STATE
# holds both maximised atoms) with its frame on the screen, and the login window owned by
# it (transient for it) and in front of it, also after a click on the main window. The
# registration window is passed with the keyboard alone (eight Tabs to "Смена пользователя",
# then Enter), and so is the login window (password, Tab, name, Tab, Enter).
# Usage: window_manager.sh BINDIR. Exits 77 (skipped) where a tool is missing (scripts/deps.sh
# installs them).
set -euo pipefail
bin="$(cd "$1" && pwd)"

for tool in xvfb-run xauth openbox xdotool xprop xwininfo; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed (as root: bash scripts/deps.sh test)"
    exit 77
  fi
done
[ -x "$bin/razeve-chat" ] && [ -x "$bin/razeve-share" ] || { echo "missing $bin/razeve-chat or razeve-share"; exit 1; }

if [ -z "${RAZEVE_WM_SCREEN:-}" ]; then
  for screen in 800x600 1920x1200; do
    RAZEVE_WM_SCREEN="$screen" xvfb-run -a -s "-screen 0 ${screen}x24 -nolisten tcp" bash "$0" "$@"
  done
  echo "window manager checks passed"
  exit 0
fi

width="${RAZEVE_WM_SCREEN%x*}"
height="${RAZEVE_WM_SCREEN#*x}"
work="$(mktemp -d /tmp/razeve-wm.XXXXXX)"
fail_tag="$RAZEVE_WM_SCREEN"
wait_deadline=$((SECONDS + ${WM_WAIT_SECONDS:-60}))
# shellcheck source=lib/script_run.sh
. "$(dirname "$0")/lib/script_run.sh"

# shellcheck source=lib/openbox_client.sh
. "$(dirname "$0")/lib/openbox_client.sh"
start_openbox
start_client "$work/share"
pass_registration
cat="$(window "$CAT")"
login="$(window "$IntP")"

maximised() {
  local state
  state="$(xprop -id "$cat" _NET_WM_STATE)"
  [[ "$state" == *_NET_WM_STATE_MAXIMIZED_VERT* && "$state" == *_NET_WM_STATE_MAXIMIZED_HORZ* ]]
}
wait_until maximised
sleep 1   # what the window manager holds a second later, after any late show
maximised || fail "the main window is not maximised: $(xprop -id "$cat" _NET_WM_STATE)"

# The frame: the client area's place on the screen widened by the frame's extents.
eval "$(xwininfo -id "$cat" | awk -F: '/Absolute upper-left X/ {print "x=" $2+0} /Absolute upper-left Y/ {print "y=" $2+0}
  /^ *Width/ {print "w=" $2+0} /^ *Height/ {print "h=" $2+0}')"
read -r left right top bottom < <(xprop -id "$cat" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
fx=$((x - left)); fy=$((y - top)); fw=$((w + left + right)); fh=$((h + top + bottom))
echo "main window frame at $fx,$fy size ${fw}x$fh on a ${width}x$height screen; $(xprop -id "$cat" _NET_WM_STATE)"
[ "$fx" -ge 0 ] && [ "$fy" -ge 0 ] && [ $((fx + fw)) -le "$width" ] && [ $((fy + fh)) -le "$height" ] \
  || fail "the frame $fx,$fy ${fw}x$fh is not on the ${width}x$height screen"

# The login window is owned by the main window and stays in front of it.
owner="$(xprop -id "$login" WM_TRANSIENT_FOR | sed -n 's/.*window id # //p')"
[ $((owner)) -eq $((cat)) ] || fail "the login window is transient for '$owner', not for the main window $cat"
in_front() {
  local order
  order="$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,/ /g')"
  local at_cat=-1 at_login=-1 i=0 id
  for id in $order; do
    [ $((id)) -eq $((cat)) ] && at_cat=$i
    [ $((id)) -eq $((login)) ] && at_login=$i
    i=$((i + 1))
  done
  [ "$at_cat" -ge 0 ] && [ "$at_login" -gt "$at_cat" ]
}
in_front || fail "the login window is not in front of the main window"
# A click on the main window (its status line, at the bottom left) activates it; the login
# window stays in front.
xdotool mousemove --sync $((x + 40)) $((y + h - 10)) click 1
sleep 0.5
in_front || fail "a click on the main window put it in front of the login window"
maximised || fail "the main window is no longer maximised after the click"
# A keyboard login.
log_in_by_keys "$work/share"
echo "ok at ${width}x$height"
