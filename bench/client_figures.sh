#!/usr/bin/env bash
# The built client measured from outside, as a person runs it: under Xvfb with a window
# manager, started in a local shared folder laid out by razeve-share init whose chat log has
# LINES lines, logged in (xdotool) with its main window on the screen. For each log size:
#   - CPU (utime + stime of /proc/PID/stat) when the registration window is on the screen and
#     after the first reload of the log (2 s after start);
#   - idle CPU over IDLE_S seconds (nothing written), given per minute and per 500 ms tick;
#   - CPU per incoming message: MESSAGES message blocks of another participant appended to the
#     log one a second (as another client's send appends them), less the idle CPU of that time;
#   - resident set (VmRSS of /proc/PID/status) after the login and after the messages, and
#     its peak (VmHWM).
# Then the resident set's growth per million lines and per MiB of log, between the smallest
# and the largest log.
# Usage: client_figures.sh BINDIR [LINES...]   (default: 1000 1000000 10000000)
# Environment: IDLE_S (default 60), MESSAGES (default 60), LINE (the log's lines: "short",
# message blocks of about 15 bytes a line, the default, or "long", about 45 bytes a line),
# CLIENT (another razeve-chat to measure).
set -euo pipefail
bin="$(cd "$1" && pwd)"
shift
sizes=("$@")
[ "${#sizes[@]}" -gt 0 ] || sizes=(1000 1000000 10000000)
idle_s="${IDLE_S:-60}"
messages="${MESSAGES:-60}"
line="${LINE:-short}"
client="${CLIENT:-$bin/razeve-chat}"

if [ -z "${RAZEVE_FIGURES_ON_XVFB:-}" ]; then
  export RAZEVE_FIGURES_ON_XVFB=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" bash "$0" "$bin" "${sizes[@]}"
fi

work="$(mktemp -d /tmp/razeve-figures.XXXXXX)"
pid="" wm=""
stop_client() {
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=""
  fi
}
cleanup() {
  stop_client
  [ -n "$wm" ] && kill "$wm" 2>/dev/null && wait "$wm" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

openbox >/dev/null 2>&1 &
wm=$!
# Ready once it names itself on the root window (a window mapped before that may never show).
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break; sleep 0.1; done

ticks_per_s="$(getconf CLK_TCK)"
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
ms() { awk -v t="$1" -v c="$ticks_per_s" 'BEGIN { printf "%.0f", t * 1000 / c }'; }
rss_kib() { awk -v k="$1:" '$1 == k { print $2 }' "/proc/$pid/status"; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
wait_window() {
  local id="" until=$((SECONDS + 120))
  while [ "$SECONDS" -lt "$until" ]; do
    id="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)"
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.02
  done
  echo "no window $1" >&2
  return 1
}
# A click at a point of a window's client area (the window manager's frame is not counted).
click() {
  xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus --sync "$1"
  xdotool mousemove --window "$1" --sync "$2" "$3" click 1
  sleep 0.3
}

# A shared folder with a log of $1 lines: message blocks (header, text, blank line).
make_share() {
  local share="$1" lines="$2"
  rm -rf "$share"
  # The check that follows the layout may find the folder's owner or group wrong for members
  # (a root's folder shared with no group): this one machine's client does not mind.
  "$bin/razeve-share" init "$share" >/dev/null 2>&1 || true
  [ -f "$share/Users/Default.fil" ] || { echo "razeve-share init did not lay out $share" >&2; exit 1; }
  python3 - "$share/text.fil" "$lines" "$line" <<'PY'
import sys
path, n, kind = sys.argv[1], int(sys.argv[2]), sys.argv[3]
if kind == "long":
    header = ("---" + "Аня Петрова" + "---").encode("cp1251") + b"\r\n"
    text = "Сообщение о том, что было сегодня на встрече, и кто куда пошёл потом; номер ".encode("cp1251").ljust(104, b".")
    width = 9
else:
    header = "---Аня---".encode("cp1251") + b"\r\n"
    text = "привет ".encode("cp1251")
    width = 6
with open(path, "wb") as f:
    chunk = []
    for i in range(n):
        r = i % 3
        chunk.append(header if r == 0 else text + str(i % 10**width).rjust(width, "0").encode() + b"\r\n" if r == 1 else b" \r\n")
        if len(chunk) == 100000:
            f.write(b"".join(chunk))
            chunk = []
    f.write(b"".join(chunk))
PY
  # Last written an hour ago, as an idle chat's log.
  touch -d "1 hour ago" "$share/text.fil"
  printf '1\r\n0\r\npw\r\n0\r\n0\r\nNothing\r\nhome\r\nm@example.org\r\nabout\r\n1\r\n' >"$share/Users/Test.fil"
}

first_kib="" first_lines="" last_kib="" last_lines="" last_log=""
for lines in "${sizes[@]}"; do
  share="$work/share"
  make_share "$share" "$lines"
  log_bytes="$(stat -c %s "$share/text.fil")"
  cd "$share"
  start_ns="$(date +%s%N)"
  QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work" "$client" >"$work/client.log" 2>&1 &
  pid=$!
  reg="$(wait_window '^Вход пользователя в Чат')"
  shown_ms=$((($(date +%s%N) - start_ns) / 1000000))
  cpu_shown="$(ms "$(cpu_ticks)")"
  # The first refresh tick (500 ms after start) reads the log; 2 s after start it is done
  # for the sizes here (see cpu_after_first_reload against cpu_at_registration).
  sleep "$(awk -v s="$shown_ms" 'BEGIN { d = 2 - s / 1000; print (d > 0 ? d : 0) }')"
  cpu_reload="$(ms "$(cpu_ticks)")"
  # "Смена пользователя", then the login window: name, password, "Подтвердить".
  click "$reg" $((232 + 8 + 108)) $((192 + 24 + 28))
  login="$(wait_window '^Смена пользователя$')"
  click "$login" 176 50
  xdotool type --delay 20 Test
  click "$login" 176 130
  xdotool type --delay 20 pw
  click "$login" $((8 + 68)) $((152 + 40))
  sleep 5
  grep -q "^2" "$share/Users/Test.fil" || {
    echo "the login did not go through (client output: $(cat "$work/client.log"))" >&2
    exit 1
  }
  rss_login="$(rss_kib VmRSS)"

  # Idle: nothing written for IDLE_S seconds.
  c0="$(cpu_ticks)" t0="$(date +%s%N)"
  sleep "$idle_s"
  c1="$(cpu_ticks)" t1="$(date +%s%N)"
  idle_per_min="$(awk -v c="$((c1 - c0))" -v t="$((t1 - t0))" -v h="$ticks_per_s" \
    'BEGIN { printf "%.0f", c * 1000 / h / (t / 1e9) * 60 }')"
  idle_per_tick_us="$(awk -v m="$idle_per_min" 'BEGIN { printf "%.0f", m * 1000 / 120 }')"

  # Incoming messages: another participant's block appended once a second.
  c2="$(cpu_ticks)" t2="$(date +%s%N)"
  for i in $(seq "$messages"); do
    printf -- '---Boris---\r\nA reply of an ordinary length, number %d.\r\n \r\n' "$i" >>"$share/text.fil"
    sleep 1
  done
  sleep 1
  c3="$(cpu_ticks)" t3="$(date +%s%N)"
  per_message_ms="$(awk -v c="$((c3 - c2))" -v t="$((t3 - t2))" -v h="$ticks_per_s" -v i="$idle_per_min" \
    -v n="$messages" 'BEGIN { printf "%.2f", (c * 1000 / h - i * (t / 1e9) / 60) / n }')"
  rss_msgs="$(rss_kib VmRSS)"
  peak="$(rss_kib VmHWM)"
  # Every message is in the log (the client wrote nothing over it).
  got="$(grep -c -- '^---Boris---' "$share/text.fil" || true)"
  [ "$got" -eq "$messages" ] || { echo "the log holds $got of $messages messages" >&2; exit 1; }
  stop_client
  cd "$work"

  echo "lines=$lines log_MiB=$(awk -v b="$log_bytes" 'BEGIN { printf "%.2f", b / 1048576 }') registration_shown_ms=$shown_ms" \
    "cpu_ms_at_registration=$cpu_shown cpu_ms_after_first_reload=$cpu_reload" \
    "idle_cpu_ms_per_minute=$idle_per_min idle_cpu_us_per_tick=$idle_per_tick_us" \
    "cpu_ms_per_incoming_message=$per_message_ms rss_MiB_after_login=$(mib "$rss_login")" \
    "rss_MiB_after_messages=$(mib "$rss_msgs") peak_rss_MiB=$(mib "$peak")"
  if [ -z "$first_kib" ]; then
    first_kib="$rss_login" first_lines="$lines" first_log="$log_bytes"
  fi
  last_kib="$rss_login" last_lines="$lines" last_log="$log_bytes"
done

if [ "$last_lines" != "$first_lines" ]; then
  awk -v k0="$first_kib" -v k1="$last_kib" -v l0="$first_lines" -v l1="$last_lines" \
    -v b0="$first_log" -v b1="$last_log" 'BEGIN {
      per_line = (k1 - k0) * 1024 / (l1 - l0); per_byte = (k1 - k0) * 1024 / (b1 - b0)
      printf "rss_growth_MiB_per_million_lines=%.1f rss_growth_per_log_byte=%.2f base_MiB=%.1f\n",
        per_line * 1e6 / 1048576, per_byte, (k0 * 1024 - per_byte * b0) / 1048576 }'
fi
