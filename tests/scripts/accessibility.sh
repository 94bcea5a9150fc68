#!/usr/bin/env bash
# Over AT-SPI, as a screen reader sees the built client (openbox on Xvfb, a session bus of
# its own): the chat view is text named "Основное окно Чата" whose text is the chat log, the
# login window is a dialog, and its fields and buttons have Russian names; the main window's
# buttons are named by their captions (the hint their description), the quick-insert list
# "Быстрая вставка", and a message another client writes reaches the reader as text inserted
# into the chat view.
# Usage: accessibility.sh BINDIR. Exits 77 (skipped) where a tool is missing (scripts/deps.sh
# installs them).
set -euo pipefail
bin="$(cd "$1" && pwd)"

launcher=""
for l in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
  [ -x "$l" ] && launcher="$l" && break
done
for tool in xvfb-run xauth openbox xdotool xprop dbus-run-session; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed (bash scripts/deps.sh)"; exit 77; }
done
[ -n "$launcher" ] || { echo "SKIP: at-spi2-core is not installed"; exit 77; }
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "SKIP: python3-pyatspi is not installed"; exit 77; }

if [ -z "${RAZEVE_A11Y_ON_XVFB:-}" ]; then
  export RAZEVE_A11Y_ON_XVFB=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" dbus-run-session -- bash "$0" "$@"
fi

work="$(mktemp -d /tmp/razeve-a11y.XXXXXX)"
# shellcheck source=lib/script_run.sh
. "$(dirname "$0")/lib/script_run.sh"

"$launcher" --launch-immediately >"$work/atspi.log" 2>&1 &
pids+=($!)
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
wait_until wm_running

# As root, a folder of its own: init refuses one of root's, which no member could write.
[ "$(id -u)" -ne 0 ] || install -d -o nobody "$work/share"
"$bin/razeve-share" init "$work/share" >/dev/null
printf '%s\r\n' "---Anna---" "first message" " " >"$work/share/text.fil"
(cd "$work/share" && exec env QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 XDG_RUNTIME_DIR="$work" \
  "$bin/razeve-chat") >"$work/client.log" 2>&1 &
pids+=($!)

window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1; }
visible() { [ -n "$(window "$1")" ]; }
wait_until visible '^Вход пользователя в Чат \(Author: Zudazar\)$'
xdotool windowactivate --sync "$(window '^Вход пользователя в Чат \(Author: Zudazar\)$')"
sleep 0.5
for _ in 1 2 3 4 5 6 7 8; do xdotool key Tab; done
xdotool key Return
wait_until visible '^Смена пользователя$'
sleep 1.5

SHARE="$work/share" /usr/bin/python3 - <<'EOF' || fail "the accessibility tree is not as expected"
import os, re, sys
import pyatspi

desktop = pyatspi.Registry.getDesktop(0)
apps = [a for a in desktop if a is not None and "razeve" in (a.name or "").lower()]
if not apps:
    sys.exit("no razeve application on the bus: " + ", ".join(str(a.name) for a in desktop if a))
app = apps[0]

def walk(node, depth=0):
    yield node
    if depth > 30:
        return
    for child in node:
        if child is not None:
            yield from walk(child, depth + 1)

nodes = list(walk(app))
def role(n):
    return n.getRoleName()

views = [n for n in nodes if n.name == "Основное окно Чата" and role(n) == "text"]
if not views:
    sys.exit("no text named 'Основное окно Чата'")
text = views[0].queryText()
content = text.getText(0, text.characterCount)
if not content.startswith("---Anna---\nfirst message"):
    sys.exit("the chat view's text is %r" % content[:80])
print("ok: the chat view is text, %d characters, starting %r" % (text.characterCount, content[:24]))

# The login window, a child of the application (its button of the same caption is not).
login = [n for n in app if n is not None and n.name == "Смена пользователя"]
if not login or role(login[0]) != "dialog":
    sys.exit("the login window's role is %s" % (role(login[0]) if login else "missing"))
print("ok: windows on the bus: %r" % [(role(n), n.name) for n in app if n is not None])
cyrillic = re.compile("[А-Яа-яЁё]")
unnamed = [(role(n), n.name) for n in walk(login[0])
           if role(n) in ("text", "push button", "password text", "combo box") and not cyrillic.search(n.name or "")]
if unnamed:
    sys.exit("controls of the login window without a Russian name: %r" % unnamed)
named = [(role(n), n.name) for n in walk(login[0]) if role(n) in ("text", "push button", "password text")]
print("ok: the login window is a dialog; its controls: %r" % named)

main = [n for n in app if n is not None and n.name.startswith("Razeve-Chat")]
if not main:
    sys.exit("no main window on the bus")
controls = {(role(n), n.name): n for n in walk(main[0])}
send = controls.get(("push button", "Отправить"))
if send is None or send.description != "Отправка сообщения из нижней строки":
    sys.exit("the send button is %r" % [k for k in controls if k[0] == "push button"])
if ("combo box", "Быстрая вставка") not in controls:
    sys.exit("the quick-insert list is %r" % [k for k in controls if k[0] == "combo box"])
print("ok: the send button is named %r (%r), the quick-insert list %r"
      % (send.name, send.description, "Быстрая вставка"))

# A message another client writes: the view announces it as inserted text.
inserted = []
def on_insert(event):
    if event.source is not None and event.source.name == "Основное окно Чата":
        inserted.append(event.any_data)
pyatspi.Registry.registerEventListener(on_insert, "object:text-changed:insert")
from gi.repository import GLib
def append():
    with open(os.environ["SHARE"] + "/text.fil", "ab") as f:
        f.write("---Boris---\r\nпривет\r\n \r\n".encode("cp1251"))
    return False
GLib.timeout_add(300, append)
GLib.timeout_add(4000, lambda: pyatspi.Registry.stop() or False)
pyatspi.Registry.start()
if not any("привет" in (t or "") for t in inserted):
    sys.exit("no text inserted into the view: %r" % inserted)
print("ok: the new message came as inserted text: %r" % inserted)
EOF
echo "accessibility checks passed"
