#!/usr/bin/env bash
# How the built client finds its shared folder, run as a person would start it:
# --help and --version with no display; wrong command lines; a folder but no display; under Xvfb the folder given
# as argument, the folder dialog at the first start outside a share (a path typed into it),
# the remembered folder at the next start, and a remembered folder that has gone (an error
# box, the dialog again, cancelled: the program ends); a folder whose mount loses writes,
# given as argument and worked in (a box naming it, the program ends with 1, nothing in the
# folder made or changed). Screenshots go to client_start/ next to the bin dir.
# Usage: client_start.sh BINDIR. Exits 77 (skipped) where Xvfb or xdotool is missing.
set -euo pipefail
bin="$(cd "$1" && pwd)"
client="$bin/razeve-chat"
for tool in razeve-chat razeve-share libstale_size.so; do
  [ -x "$bin/$tool" ] || { echo "missing $bin/$tool"; exit 1; }
done
fail() { echo "FAIL: $*" >&2; exit 1; }

if [ -z "${RAZEVE_START_ON_XVFB:-}" ]; then
  # Without a display: the answers that must not need one.
  for arg in --help -h; do
    out="$(env -u DISPLAY -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY "$client" "$arg" 2>&1)" || fail "razeve-chat $arg exits $?"
    grep -q "^Использование: razeve-chat \[ПАПКА\]$" <<<"$out" || fail "razeve-chat $arg printed: $out"
  done
  for arg in --version -v -V; do
    out="$(env -u DISPLAY -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY "$client" "$arg" 2>&1)" || fail "razeve-chat $arg exits $?"
    [[ "$out" =~ ^razeve-chat\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "razeve-chat $arg printed: $out"
  done
  out="$(env -u DISPLAY -u QT_QPA_PLATFORM "$bin/razeve-share" --version 2>&1)" || fail "razeve-share --version exits $?"
  [[ "$out" =~ ^razeve-share\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "razeve-share --version printed: $out"

  # Wrong command lines end at once with code 2 and a message, before any window.
  work="$(mktemp -d /tmp/razeve-start.XXXXXX)"
  trap 'rm -rf "$work"' EXIT
  mkdir "$work/a" "$work/b"
  while IFS='|' read -r args says; do
    set +e
    # shellcheck disable=SC2086
    for display in offscreen none; do
      if [ "$display" = none ]; then
        # shellcheck disable=SC2086
        out="$(cd "$work" && env -u DISPLAY -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY XDG_CONFIG_HOME="$work/config" timeout 60 "$client" $args 2>&1)"
      else
        # shellcheck disable=SC2086
        out="$(cd "$work" && QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/config" timeout 60 "$client" $args 2>&1)"
      fi
      code=$?
      [ "$code" -eq 2 ] || fail "razeve-chat $args ($display) exits $code, not 2: $out"
      grep -q "$says" <<<"$out" || fail "razeve-chat $args ($display) printed: $out"
    done
    set -e
  done <<EOT
$work/missing|папка «$work/missing» не найдена
$work/a $work/b|можно указать только одну папку
--no-such-option|неизвестный параметр «no-such-option»
-platform|^razeve-chat: после параметра «-platform» нужно значение$
--help=yes|^razeve-chat: параметр «--help» не принимает значения$
EOT
  # A right command line but no display to open a window on (none, or one that does not
  # answer): one Russian line and code 2, never Qt's abort; nothing is written.
  for display in "" :987; do
    set +e
    out="$(cd "$work" && env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="$display" XDG_CONFIG_HOME="$work/config" \
      timeout 60 "$client" "$work/a" 2>&1)"
    code=$?
    set -e
    [ "$code" -eq 2 ] || fail "razeve-chat without a display (DISPLAY=$display) exits $code, not 2: $out"
    [ "$(wc -l <<<"$out")" -eq 1 ] && grep -q "^razeve-chat: нет графического дисплея" <<<"$out" ||
      fail "razeve-chat without a display (DISPLAY=$display) printed: $out"
  done
  [ -z "$(ls -A "$work/a")" ] || fail "razeve-chat without a display wrote into its folder"
  [ ! -e "$work/config" ] || fail "a wrong command line wrote the settings"
  rm -rf "$work"
  trap - EXIT

  for tool in xvfb-run xauth xdotool; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIP (the display part): $tool is not installed"; exit 77; }
  done
  export RAZEVE_START_ON_XVFB=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" bash "$0" "$@"
fi

out="$(dirname "$bin")/client_start"
rm -rf "$out"
mkdir -p "$out"
work="$(mktemp -d /tmp/razeve-start.XXXXXX)"
client_pid=""
cleanup() {
  if [ -n "$client_pid" ] && kill -0 "$client_pid" 2>/dev/null; then
    kill "$client_pid" 2>/dev/null || true
    wait "$client_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
shot() {
  if command -v import >/dev/null 2>&1; then import -window root "$out/$1.png" 2>/dev/null || true; fi
}
fail() {
  echo "FAIL: $*" >&2
  shot failure
  sed 's/^/  client: /' "$work/client.log" >&2 2>/dev/null || true
  exit 1
}

share="$work/share"
# As root, a folder of its own: init refuses one of root's, which no member could write.
[ "$(id -u)" -ne 0 ] || install -d -o nobody "$share"
"$bin/razeve-share" init "$share" >/dev/null
mkdir -p "$work/home"
export XDG_CONFIG_HOME="$work/config"
settings="$XDG_CONFIG_HOME/razeve-chat/razeve-chat.ini"
unset QT_QPA_PLATFORM
registration="^Вход пользователя в Чат \(Author: Zudazar\)$"
dialog="^Выберите общую папку чата$"

# Starts the client in the folder home (no share), or in $from when set, with the given
# arguments; with $preload preloaded when set (in a sanitized build after the sanitizer's runtime).
from=""
preload=""
start() {
  (cd "${from:-$work/home}" &&
    exec env ${preload:+"LD_PRELOAD=$preload" "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"} \
      "$client" "$@") >"$work/client.log" 2>&1 &
  client_pid=$!
}
# Waits up to 30 s for the client to end on its own, its exit code then in code.
ended() {
  for _ in $(seq 1 300); do kill -0 "$client_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$client_pid" 2>/dev/null && return 1
  set +e
  wait "$client_pid"
  code=$?
  set -e
  client_pid=""
}
# The first window whose caption matches, within a minute.
wait_window() {
  local w=""
  for _ in $(seq 1 600); do
    w="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)"
    [ -n "$w" ] && { echo "$w"; return 0; }
    kill -0 "$client_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
stop_client() {
  kill "$client_pid" 2>/dev/null || true
  wait "$client_pid" 2>/dev/null || true
  client_pid=""
}
works_in() {
  [ "$(readlink "/proc/$client_pid/cwd")" = "$1" ] || fail "the client works in $(readlink "/proc/$client_pid/cwd"), not $1"
}

# 1. The folder as argument: no dialog, nothing remembered.
start "$share"
wait_window "$registration" >/dev/null || fail "no registration window with the folder given"
works_in "$share"
xdotool search --onlyvisible --name "$dialog" >/dev/null 2>&1 && fail "the folder dialog showed although a folder was given"
stop_client
[ ! -e "$settings" ] || fail "a folder given as argument was remembered"
echo "folder argument: ok"

# 2. First start outside a share: the dialog, the share typed into it, then remembered.
start
win="$(wait_window "$dialog")" || fail "no folder dialog at the first start outside a share"
sleep 0.5
shot dialog
xdotool windowfocus --sync "$win"
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 20 "$share"
xdotool key Return
wait_window "$registration" >/dev/null || fail "no registration window after the share was picked"
works_in "$share"
shot registration
stop_client
grep -qx "folder=$share" "$settings" || fail "the picked folder was not remembered: $(cat "$settings" 2>/dev/null)"
echo "folder dialog, first start: ok"

# 3. The next start uses the remembered folder without asking.
start
wait_window "$registration" >/dev/null || fail "no registration window with a remembered folder"
works_in "$share"
stop_client
echo "remembered folder: ok"

# 4. The remembered folder has gone: a box naming it, the dialog again; cancelling ends the program.
mv "$share" "$work/moved"
start
box="$(wait_window "^Razeve-Chat$")" || fail "no error box for a remembered folder that has gone"
sleep 0.5
shot gone
xdotool windowfocus --sync "$box"
xdotool key Return
win="$(wait_window "$dialog")" || fail "no folder dialog after the box"
xdotool windowfocus --sync "$win"
xdotool key Escape
ended || fail "the client runs on after the dialog was cancelled"
[ "$code" -eq 0 ] || fail "cancelling the dialog ends the client with $code"
grep -qx "folder=$share" "$settings" || fail "a cancelled dialog changed the remembered folder"
echo "remembered folder gone, dialog cancelled: ok"

# 5. A folder on a mount that loses writes: a stat does not see the new size of the chat log
#    just written (libstale_size.so stands in for smbnetfs at its defaults). Given as argument
#    and worked in: a box naming the fault, the program ends with 1; no dialog, no other
#    folder, nothing made or changed in the folder, nothing remembered.
lossy="$work/lossy"
[ "$(id -u)" -ne 0 ] || install -d -o nobody "$lossy"
"$bin/razeve-share" init "$lossy" >/dev/null
# Every entry below the folder: type, mode, owner, size, time, bytes. The folder's own time is
# left out: the probe's folder, made and removed in it, changes it.
state() { (cd "$1" && find . -mindepth 1 -printf '%p %y %m %u %g %s %T@\n' | sort && find . -type f -exec sha1sum {} + | sort); }
before="$(state "$lossy")"
cp "$settings" "$work/settings.before"
preload="$bin/libstale_size.so"
for how in argument working; do
  if [ "$how" = argument ]; then start "$lossy"; else from="$lossy" start; fi
  box="$(wait_window "^Razeve-Chat$")" || fail "no error box for a mount that loses writes ($how)"
  sleep 0.5
  shot "loses_writes_$how"
  xdotool search --onlyvisible --name "$registration" >/dev/null 2>&1 && fail "the registration window showed ($how)"
  xdotool windowfocus --sync "$box"
  xdotool key Return
  ended || fail "the client runs on after the box ($how)"
  [ "$code" -eq 1 ] || fail "a folder that loses writes ends the client with $code ($how)"
  # The box's text, written to stderr as well: the folder and what to mount it with.
  grep -qF "«$lossy»" "$work/client.log" || fail "the box does not name the folder ($how): $(cat "$work/client.log")"
  grep -qF "attr_timeout=0,entry_timeout=0" "$work/client.log" || fail "the box does not name the fault ($how): $(cat "$work/client.log")"
  [ "$(state "$lossy")" = "$before" ] || fail "the client wrote in a folder that loses writes ($how)"
  cmp -s "$settings" "$work/settings.before" || fail "the settings changed ($how)"
done
preload=""
echo "folder that loses writes, given and worked in: ok"
echo PASS
