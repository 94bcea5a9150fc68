#!/usr/bin/env bash
# The built client started as a person starts it, under Xvfb with a window manager, in a
# shared folder whose chat log has LINES lines of about 45 bytes: the CPU it has used when
# the registration window is on the screen and after its first reload of the log, then,
# after a login, its resident memory. Prints one line of figures.
# Usage: real_client.sh BINDIR [LINES] [CLIENT]   (CLIENT: another razeve-chat to measure)
set -euo pipefail
bin="$(cd "$1" && pwd)"
lines="${2:-1000000}"
client="${3:-$bin/razeve-chat}"

if [ -z "${RAZEVE_REAL_ON_XVFB:-}" ]; then
  export RAZEVE_REAL_ON_XVFB=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" bash "$0" "$@"
fi

work="$(mktemp -d /tmp/razeve-real.XXXXXX)"
share="$work/share"
pid="" wm=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  [ -n "$wm" ] && kill "$wm" 2>/dev/null && wait "$wm" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

openbox >/dev/null 2>&1 &
wm=$!
# Ready once it names itself on the root window (a window mapped before that may never show).
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break; sleep 0.1; done
"$bin/razeve-share" init "$share" >/dev/null
# Message blocks: header, a message of 113 bytes, the blank line (45 bytes a line on average).
python3 - "$share/text.fil" "$lines" <<'PY'
import sys
path, n = sys.argv[1], int(sys.argv[2])
header = ("---" + "Аня Петрова" + "---").encode("cp1251") + b"\r\n"
text = "Сообщение о том, что было сегодня на встрече, и кто куда пошёл потом; номер ".encode("cp1251").ljust(104, b".")
with open(path, "wb") as f:
    for i in range(n):
        r = i % 3
        f.write(header if r == 0 else text + str(i).rjust(9, "0").encode() + b"\r\n" if r == 1 else b" \r\n")
PY
printf '1\r\n0\r\npw\r\n0\r\n0\r\nNothing\r\nhome\r\nm@example.org\r\nabout\r\n1\r\n' >"$share/Users/Test.fil"
log_mib="$(awk -v b="$(stat -c %s "$share/text.fil")" 'BEGIN { printf "%.1f", b / 1048576 }')"

ticks="$(getconf CLK_TCK)"
cpu() { awk -v t="$ticks" '{ printf "%.2f", ($14 + $15) / t }' "/proc/$pid/stat"; }
rss() { awk -v k="$1:" '$1 == k { printf "%.1f", $2 / 1024 }' "/proc/$pid/status"; }
wait_window() {
  local id="" until=$((SECONDS + 60))
  while [ "$SECONDS" -lt "$until" ]; do
    id="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)"
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.02
  done
  echo "no window $1" >&2
  exit 1
}
# A click at a point of a window's client area (the window manager's frame is not counted).
click() {
  xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus --sync "$1"
  xdotool mousemove --window "$1" --sync "$2" "$3" click 1
  sleep 0.3
}

cd "$share"
start_ns="$(date +%s%N)"
QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work" "$client" >"$work/client.log" 2>&1 &
pid=$!
reg="$(wait_window '^Вход пользователя в Чат')"
shown_ms=$((($(date +%s%N) - start_ns) / 1000000))
cpu_shown="$(cpu)"
# The first refresh tick (500 ms after start) reads the log; 2 s after start it is long done.
sleep "$(awk -v s="$shown_ms" 'BEGIN { d = 2 - s / 1000; print (d > 0 ? d : 0) }')"
cpu_reload="$(cpu)"
# "Смена пользователя", then the login window: name, password, "Подтвердить".
click "$reg" $((232 + 8 + 108)) $((192 + 24 + 28))
login="$(wait_window '^Смена пользователя$')"
click "$login" 176 50;  xdotool type --delay 20 Test
click "$login" 176 130; xdotool type --delay 20 pw
click "$login" $((8 + 68)) $((152 + 40))
sleep 3
[ -n "${REAL_DEBUG:-}" ] && import -window root "$(dirname "$bin")/real_client_login.png"
grep -q "^2" "$share/Users/Test.fil" || {
  import -window root "$(dirname "$bin")/real_client_failure.png" 2>/dev/null || true
  echo "the login did not go through (screen: $(dirname "$bin")/real_client_failure.png)" >&2
  exit 1
}
echo "lines=$lines log_MiB=$log_mib registration_shown_ms=$shown_ms cpu_s_at_registration=$cpu_shown" \
     "cpu_s_after_first_reload=$cpu_reload cpu_s_after_login=$(cpu) rss_MiB_after_login=$(rss VmRSS)" \
     "peak_rss_MiB=$(rss VmHWM)"
