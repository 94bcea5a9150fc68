#!/usr/bin/env bash
# The new-message notice on a real X server with a window manager (openbox): the built
# client, its main window inactive, asks for attention (the window manager then marks it
# _NET_WM_STATE_DEMANDS_ATTENTION) when a line another client wrote arrives in the chat log,
# and not for a line it wrote itself (an action line from its quick messages window).
# With RAZEVE_WINDOWS_BUILD (build-windows/, tests/windows/attention.sh) the client is
# razeve-chat.exe under Wine, which flashes its taskbar button (FlashWindowEx) instead; Wine 8
# takes that call and shows nothing (its FlashWindowEx is a stub that marks no X window), so
# the calls are counted in Wine's own trace of its window functions.
# Usage: attention.sh BINDIR. Exits 77 (skipped) where a tool is missing (scripts/deps.sh
# installs them).
set -euo pipefail
bin="$(cd "$1" && pwd)"
windows="${RAZEVE_WINDOWS_BUILD:-}"

for tool in Xvfb xdotool xprop xmessage openbox iconv; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed (bash scripts/deps.sh test)"; exit 77; }
done

work="$(mktemp -d /tmp/razeve-attention.XXXXXX)"
share="$work/share"
pids=()
cleanup() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null && wait "${pids[i]}" 2>/dev/null || true; done
  [ -z "$windows" ] || WINEPREFIX="$work/prefix" /usr/lib/wine/wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  grep -av ':trace:' "$work/client.log" | sed 's/^/  client: /' >&2 || true
  local w
  for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do echo "  window on the screen: $(xdotool getwindowname "$w")" >&2; done
  echo "  windows: $(xdotool search --name . 2>/dev/null | wc -l); openbox: $(cat "$work/openbox.log" 2>/dev/null)" >&2
  exit 1
}

# An X server of its own: the server picks a free display and names it (no race with other
# servers started at the same time, as a guessed display number would have).
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -1 "$work/display")"
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
# The window manager is ready once it names itself on the root window.
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break; sleep 0.1; done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" || fail "openbox did not start: $(cat "$work/openbox.log")"
# As root, a folder of its own: init refuses one of root's, which no member could write.
[ "$(id -u)" -ne 0 ] || install -d -o nobody "$share"
"$bin/razeve-share" init "$share" >/dev/null
printf 'first line\r\n' >"$share/text.fil"

wait_window() {
  local id="" until=$((SECONDS + 60))
  while [ "$SECONDS" -lt "$until" ]; do
    id="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)"
    [ -n "$id" ] && { echo "$id"; return 0; }
    if [ -n "${client:-}" ] && ! kill -0 "$client" 2>/dev/null; then
      wait "$client"; fail "the client ended (status $?) while waiting for $1"
    fi
    sleep 0.1
  done
  fail "no window $1"
}
click() {
  xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus --sync "$1"
  xdotool mousemove --window "$1" --sync "$2" "$3" click 1
  sleep 0.5
}
demands_attention() { xprop -id "$1" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_DEMANDS_ATTENTION; }
# The Windows client's calls of FlashWindowEx so far, from Wine's trace.
flashes() { grep -ac 'trace:win:NtUserFlashWindowEx' "$work/client.log" || true; }
# Since the last look: attention asked for (the X window's state; a new call of FlashWindowEx).
flashed=0
asked_for() {
  [ -n "$windows" ] || { demands_attention "$cat"; return; }
  [ "$(flashes)" -gt "$flashed" ]
}
# Waits up to two seconds (four refresh ticks) for the state to become what is expected.
expect_attention() {
  local want="$1" what="$2" i
  flashed=$(flashes)
  for i in $(seq 20); do
    if asked_for; then [ "$want" = yes ] && { echo "ok: $what"; return 0; }
    else [ "$want" = no ] && [ "$i" -ge 20 ] && { echo "ok: $what"; return 0; }; fi
    sleep 0.1
  done
  xprop -id "$cat" | grep -i "state\|hints\|urgen" >&2 || true
  fail "$what: attention requested is not $want"
}

if [ -n "$windows" ]; then
  (cd "$windows/bin" && exec env WINEPREFIX="$work/prefix" WINEDEBUG=trace+win "$windows/wine-run.sh" razeve-chat.exe \
    "$(printf 'Z:%s' "$share" | tr / '\\')") >"$work/client.log" 2>&1 &
else
  (cd "$share" && exec env QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work" "$bin/razeve-chat") >"$work/client.log" 2>&1 &
fi
client=$!
pids+=("$client")
reg="$(wait_window '^Вход пользователя в Чат')"
click "$reg" 348 244                                   # "Смена пользователя"
cat="$(wait_window '^Razeve-Chat  \( This program was created by Zudazar \)$')"
login="$(wait_window '^Смена пользователя$')"
click "$login" 244 192                                 # "Отменить": the chat goes on as Default
sleep 1

# Another program's window takes the focus.
xmessage -name other -title other "another program" &
pids+=($!)
other="$(wait_window '^other$')"
# Gives the focus to the other program's window and waits until it stays there.
activate_other() {
  local i
  for i in $(seq 50); do
    xdotool windowactivate --sync "$other" 2>/dev/null || true
    sleep 0.2
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$other" ] && return 0
  done
  fail "the other window does not become active"
}
activate_other
expect_attention no "nothing new, the main window inactive"
printf 'from another client\r\n' >>"$share/text.fil"
expect_attention yes "another client's line while the main window is inactive"

xdotool windowactivate --sync "$cat"
sleep 0.5
[ -n "$windows" ] || ! demands_attention "$cat" || fail "the request stays after the main window is activated"
menu="${RAZEVE_MENU_BAR:-20}"   # height of the menu bar above the controls
# shellcheck source=lib/main_window.sh
. "$(dirname "$0")/lib/main_window.sh"
click "$cat" $(main_point "$cat" "$menu" $((810 + 96)) $((353 + 53)))   # B2 "Вставка": the quick messages window
qm="$(wait_window '^Быстрые сообщения')"
click "$qm" 204 364                                    # "Начал прыгать от радости"
grep -q "начал прыгать" <(iconv -f CP1251 -t UTF-8 "$share/text.fil") || fail "the action line was not written"
expect_attention no "this client's own line while its main window is inactive"
activate_other
printf 'and another\r\n' >>"$share/text.fil"
expect_attention yes "another client's line after its own"
echo "attention passed"
