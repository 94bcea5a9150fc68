#!/usr/bin/env bash
# razeve-share.exe init under Wine lays out the same files, byte for byte, as the Linux
# razeve-share init, whichever form the folder's path takes on Windows: a drive letter with
# either separator, a long path, a UNC share (\\localhost\C$, which this test links to drive C:
# in the Wine prefix, as scripts/build-windows.sh --test does), and a folder with a Cyrillic name.
#   init_same.sh BUILD LINUX_BIN   (build-windows/, and the Linux build's bin/)
# Exits 77 (skipped, with the reason) when the Linux razeve-share is not built.
set -euo pipefail
build=$(cd "$1" && pwd)
linux="$2/razeve-share"
if [ ! -x "$linux" ]; then
  echo "SKIP: no Linux razeve-share at $linux to compare with (bash scripts/build.sh builds it)"
  exit 77
fi
export WINEPREFIX=${WINEPREFIX:-$build/wineprefix}
"$build/wine-run.sh" cmd /c exit >/dev/null 2>&1 || true # the prefix made
mkdir -p "$WINEPREFIX/dosdevices/unc/localhost"
ln -sfn ../../c: "$WINEPREFIX/dosdevices/unc/localhost/c\$"
work=$(mktemp -d)
# Under drive C: too, for the UNC form.
cwork=$(mktemp -d "$WINEPREFIX/drive_c/razeve-init-XXXXXX")
trap 'rm -rf "$work" "$cwork"' EXIT

# Run by root on a folder of root's the Linux check finds that no member could write it (exit
# 1); the files are laid out all the same.
"$linux" init "$work/linux" >/dev/null 2>&1 || true
[ -f "$work/linux/Users/Default.fil" ] || { echo "FAIL: the Linux init laid out nothing"; exit 1; }

windows_path() { # a Linux path under / as Wine's drive Z: names it
  printf 'Z:%s' "${1//\//\\}"
}
c=$(basename "$cwork")
forms=(
  "$work/drive|$(windows_path "$work/drive")"
  "$work/slashes|Z:$work/slashes"
  "$work/long|\\\\?\\$(windows_path "$work/long")"
  "$cwork/unc|\\\\localhost\\C\$\\$c\\unc"
  "$work/Общий чат|$(windows_path "$work/Общий чат")"
)
status=0
for form in "${forms[@]}"; do
  there=${form%%|*}
  arg=${form#*|}
  if ! (cd "$build/bin" && "$build/wine-run.sh" razeve-share.exe init "$arg") >"$work/out" 2>&1; then
    echo "FAIL: razeve-share.exe init $arg failed:"
    cat "$work/out"
    status=1
    continue
  fi
  if ! diff <(cd "$work/linux" && find . | sort) <(cd "$there" && find . | sort) ||
    ! diff -r "$work/linux" "$there"; then
    echo "FAIL: init $arg laid out other files or bytes than on Linux"
    status=1
    continue
  fi
  echo "init $arg: the same $(cd "$there" && find . -type f | wc -l) files, byte for byte"
done
exit "$status"
