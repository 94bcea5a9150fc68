#!/usr/bin/env bash
# The installer under Wine, in a Wine prefix of its own: a silent install puts every file of the
# installed tree into Program Files, the Start menu entry for all users and the uninstaller's
# entry; the silent uninstall takes all of them away again.
#   installer.sh BUILD   (build-windows/, after its target razeve_installer)
set -euo pipefail
build=$(cd "$1" && pwd)
setup=$(ls "$build"/razeve-chat-setup-*.exe 2>/dev/null | head -1)
stage="$build/installer/stage"
if [ -z "$setup" ] || [ ! -d "$stage" ]; then
  echo "no installer in $build: cmake --build $build --target razeve_installer" >&2
  exit 1
fi
export PATH="/usr/lib/wine:$PATH"
scratch=$(mktemp -d)
export WINEPREFIX="$scratch/prefix" WINEDEBUG=-all
cleanup() { wineserver -k 2>/dev/null || true; rm -rf "$scratch"; }
trap cleanup EXIT
wine64 wineboot -i >/dev/null 2>&1
wineserver -w

dir="$WINEPREFIX/drive_c/Program Files/Razeve-Chat"
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Razeve-Chat"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Razeve-Chat'
fail() { echo "FAIL: $*" >&2; exit 1; }

wine64 "$setup" /S
wineserver -w
# Every file of the tree, byte for byte, and nothing else but the uninstaller.
(cd "$stage" && find . -type f | sort) >"$scratch/expected"
[ -d "$dir" ] || fail "nothing installed in Program Files"
(cd "$dir" && find . -type f ! -path ./Uninstall.exe | sort) >"$scratch/installed"
diff -u "$scratch/expected" "$scratch/installed" || fail "the installed files differ from the tree"
while read -r f; do cmp -s "$stage/$f" "$dir/$f" || fail "$f differs from the built one"; done <"$scratch/expected"
[ -f "$dir/Uninstall.exe" ] || fail "no uninstaller"
for lnk in "Razeve-Chat.lnk" "Удалить Razeve-Chat.lnk"; do
  [ -f "$menu/$lnk" ] || fail "no Start menu entry $lnk in $(ls "$menu" 2>&1)"
done
# The shortcut leads to the installed client (the path is in it as UTF-16 or as 8-bit text).
python3 - "$menu/Razeve-Chat.lnk" <<'PY' || fail "the Start menu entry does not lead to razeve-chat.exe"
import sys
data = open(sys.argv[1], "rb").read().lower()
name = "program files\\razeve-chat\\razeve-chat.exe"
sys.exit(0 if name.encode("utf-16-le") in data or name.encode() in data else 1)
PY
wine64 reg query "$key" /v DisplayVersion 2>/dev/null | grep -q DisplayVersion || fail "no entry in Programs and Features"
echo "installed: $(wc -l <"$scratch/installed") files, the uninstaller, two Start menu entries, the uninstall entry"

wine64 "$dir/Uninstall.exe" /S
wineserver -w
[ ! -e "$dir" ] || fail "left after uninstalling: $(cd "$dir" && find . | tr '\n' ' ')"
[ ! -e "$menu" ] || fail "Start menu entries left: $(ls "$menu")"
! wine64 reg query "$key" >/dev/null 2>&1 || fail "the uninstall entry is left"
echo "uninstalled: the folder, the Start menu entries and the uninstall entry are gone"
