#!/usr/bin/env bash
# The main window on screens of 800x600, 1366x768, 1920x1080 and 2560x1440 at a scale of 2
# (openbox on Xvfb, a session bus of its own), as a screen reader finds it over AT-SPI: the
# message line, the send button and the chat view lie on the screen, the view takes most of
# the window, and a line's first 40 characters are in sight.
# Usage: screen_fit.sh BINDIR [SHOTDIR]. With SHOTDIR, screenshots of each screen in the
# start style and in "Черный" go there as CAT-WxH[-x2][-black].png.
# Exits 77 (skipped) where a tool is missing (scripts/deps.sh installs them).
set -euo pipefail
bin="$(cd "$1" && pwd)"
shots="${2:-}"
[ -z "$shots" ] || { mkdir -p "$shots" && shots="$(cd "$shots" && pwd)"; }

launcher=""
for l in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
  [ -x "$l" ] && launcher="$l" && break
done
for tool in Xvfb openbox xdotool xprop dbus-run-session; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed (bash scripts/deps.sh)"; exit 77; }
done
[ -z "$shots" ] || command -v import >/dev/null 2>&1 || { echo "SKIP: import (imagemagick) is not installed"; exit 77; }
[ -n "$launcher" ] || { echo "SKIP: at-spi2-core is not installed"; exit 77; }
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "SKIP: python3-pyatspi is not installed"; exit 77; }

# One screen: this script again, with a session bus and an X server of that screen's own.
if [ -z "${RAZEVE_FIT_SCREEN:-}" ]; then
  for screen in ${RAZEVE_FIT_SCREENS:-800x600:1 1366x768:1 1920x1080:1 2560x1440:2 1024x768:1.5}; do
    RAZEVE_FIT_SCREEN="$screen" dbus-run-session -- bash "$0" "$bin" "$shots"
  done
  echo "the main window fits every screen"
  exit 0
fi

size="${RAZEVE_FIT_SCREEN%:*}"
scale="${RAZEVE_FIT_SCREEN#*:}"
name="CAT-$size$([ "$scale" = 1 ] || echo "-x$scale")"
work="$(mktemp -d /tmp/razeve-fit.XXXXXX)"
fail_tag="$size at scale $scale"
# shellcheck source=lib/script_run.sh
. "$(dirname "$0")/lib/script_run.sh"
# shellcheck source=lib/openbox_client.sh
. "$(dirname "$0")/lib/openbox_client.sh"
wait_seconds=40

# The server picks a free display and names it: no race with servers that other tests start
# at the same time, as a display number taken from the free ones would have.
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
wait_until test -s "$work/display"
export DISPLAY=":$(head -1 "$work/display")"

"$launcher" --launch-immediately >"$work/atspi.log" 2>&1 &
pids+=($!)
start_openbox

# A conversation whose lines start with what must stay in sight.
[ "$(id -u)" -ne 0 ] || install -d -o nobody "$work/share"
"$bin/razeve-share" init "$work/share" >/dev/null
{
  for i in 1 2 3 4 5 6; do
    printf '%s\r\n' "---Anna---" "0123456789012345678901234567890123456789 is the first line of message $i" " "
  done
} >"$work/share/text.fil"
(cd "$work/share" && exec env QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_SCALE_FACTOR="$scale" \
  XDG_RUNTIME_DIR="$work" XDG_CONFIG_HOME="$work/config" "$bin/razeve-chat") >"$work/client.log" 2>&1 &
pids+=($!)

pass_registration
log_in_by_keys "$work/share"
# The main window maximised, laid out and drawn.
sleep 1

# The checks; with "black" first the style "Черный" is chosen from the main menu.
atspi() {
  SCREEN="$size" SCALE="$scale" /usr/bin/python3 - "$@" <<'EOF'
import sys, time
import pyatspi

width, height = (int(v) for v in __import__("os").environ["SCREEN"].split("x"))
scale = float(__import__("os").environ["SCALE"])
desktop = pyatspi.Registry.getDesktop(0)
apps = [a for a in desktop if a is not None and "razeve" in (a.name or "").lower()]
if not apps:
    sys.exit("no razeve application on the bus")
app = apps[0]

def walk(node, depth=0):
    yield node
    if depth > 30:
        return
    for child in node:
        if child is not None:
            yield from walk(child, depth + 1)

def extents(node):
    e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x, e.y, e.width, e.height

caption = "Razeve-Chat  ( This program was created by Zudazar )"
frames = [n for n in app if n is not None and n.name == caption]
if not frames:
    sys.exit("no main window on the bus: %r" % [n.name for n in app if n is not None])
frame = frames[0]

if sys.argv[1:] == ["black"]:
    # The item "Черный" of the menu "Стили", by its action.
    black = [n for n in walk(frame) if n.getRoleName() == "menu item" and n.name == "Черный"]
    if len(black) != 1:
        sys.exit("no one item 'Черный' in the main menu: %r" % black)
    black[0].queryAction().doAction(0)
    sys.exit(0)

nodes = list(walk(frame))
def find(what, roles, names):
    hits = [n for n in nodes if n.getRoleName() in roles and (n.name in names or n.description in names)]
    if len(hits) != 1:
        sys.exit("%s: %d controls found: %r" % (what, len(hits), [(h.getRoleName(), h.name) for h in hits]))
    return hits[0]

view = find("the chat view", ("text",), ("Основное окно Чата",))
line = find("the message line", ("text", "entry"), ("Текст сообщения",))
send = find("the send button", ("push button",), ("Отправить", "Отправка сообщения из нижней строки"))

# AT-SPI speaks in the screen's pixels or in Qt's (the screen's divided by the scale): the
# maximised window says which.
fx, fy, fw, fh = extents(frame)
unit = 1.0 if fw > width / scale + 32 else scale
sw, sh = width / unit, height / unit
print("window %r on a screen of %dx%d (units of %g pixels)" % ((fx, fy, fw, fh), sw, sh, unit))

def on_screen(what, node):
    x, y, w, h = extents(node)
    print("%s: %r" % (what, (x, y, w, h)))
    if w <= 0 or h <= 0 or x < 0 or y < 0 or x + w > sw or y + h > sh:
        sys.exit("%s at %r is not whole on the screen of %dx%d" % (what, (x, y, w, h), sw, sh))
    return x, y, w, h

vx, vy, vw, vh = on_screen("the chat view", view)
lx, ly, lw, lh = on_screen("the message line", line)
bx, by, bw, bh = on_screen("the send button", send)
if fw < sw * 0.9 or fh < sh * 0.8:
    sys.exit("the window %r does not fill the screen" % ((fx, fy, fw, fh),))
if vw < 0.6 * fw or vh < 0.6 * fh:
    sys.exit("the chat view %r takes less than 60%% of the window's %dx%d" % ((vx, vy, vw, vh), fw, fh))
# The column of buttons on the right of the view, the message line below it, as wide.
if bx < vx + vw or ly < vy + vh or lw < 0.9 * fw:
    sys.exit("the controls lie out of their order: view %r, line %r, button %r"
             % ((vx, vy, vw, vh), (lx, ly, lw, lh), (bx, by, bw, bh)))

# The 40th character of a line in sight lies in the view, on the screen.
text = view.queryText()
content = text.getText(0, text.characterCount)
first = content.find("0123456789012345678901234567890123456789")
if first < 0:
    sys.exit("the chat view does not hold the conversation: %r" % content[:80])
starts = [i for i in range(first, len(content)) if content.startswith("0123456789", i) and (i == 0 or content[i - 1] == "\n")]
shown = []
for start in starts:
    cx, cy, cw, ch = text.getCharacterExtents(start + 39, pyatspi.DESKTOP_COORDS)
    if cw > 0 and vx <= cx and cx + cw <= vx + vw and vy <= cy and cy + ch <= vy + vh:
        shown.append((cx, cy, cw, ch))
if not shown:
    sys.exit("no line's 40th character is in sight in the view %r" % ((vx, vy, vw, vh),))
print("ok: the 40th character of a line at %r" % (shown[-1],))
EOF
}

# On a busy machine the window manager's maximising and the layout may come late: a few
# more looks before the last word.
fits() {
  local tries=10
  until atspi >"$work/atspi-check.log" 2>&1; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || { cat "$work/atspi-check.log"; return 1; }
    sleep 1
  done
  cat "$work/atspi-check.log"
}
fits || fail "the main window does not fit the screen"
[ -z "$shots" ] || import -window root "$shots/$name.png"
if [ -n "$shots" ]; then
  atspi black || fail "the style could not be chosen"
  sleep 1.5
  import -window root "$shots/$name-black.png"
fi
echo "ok: $size at scale $scale"
