#!/usr/bin/env bash
# razeve-share.exe init under Wine lays out the same files, byte for byte, as the Linux
# razeve-share init, whichever form the folder's path takes on Windows: a drive letter with
# either separator, a long path, a UNC share (\\localhost\C$, which scripts/build-windows.sh
# links to drive C: in the Wine prefix).
#   init_same.sh LINUX_RAZEVE_SHARE WINDOWS_BIN_DIR
# Exits 77 (skipped, with the reason) when the Linux razeve-share is not built.
set -euo pipefail
linux=$1
bin=$2
if [ ! -x "$linux" ]; then
  echo "init_same: skipped: no Linux razeve-share at $linux (bash scripts/build.sh builds it)" >&2
  exit 77
fi
: "${WINEPREFIX:?the Wine prefix the tests run in}"
work=$(mktemp -d)
# Under drive C: too, for the UNC form.
cwork=$(mktemp -d "$WINEPREFIX/drive_c/razeve-init-XXXXXX")
trap 'rm -rf "$work" "$cwork"' EXIT

"$linux" init "$work/linux" >/dev/null || true # the check's findings about this account's groups set the status
[ -f "$work/linux/Users/Default.fil" ] || { echo "init_same: the Linux init laid out nothing" >&2; exit 1; }

windows_path() { # a Linux path under / as Wine's drive Z: names it
  printf 'Z:%s' "${1//\//\\}"
}
c=$(basename "$cwork")
forms=(
  "$work/drive|$(windows_path "$work/drive")"
  "$work/slashes|Z:$work/slashes"
  "$work/long|\\\\?\\$(windows_path "$work/long")"
  "$cwork/unc|\\\\localhost\\C\$\\$c\\unc"
)
status=0
for form in "${forms[@]}"; do
  there=${form%%|*}
  arg=${form#*|}
  (cd "$bin" && wine razeve-share.exe init "$arg" >"$work/out" 2>&1) || {
    echo "init_same: razeve-share.exe init $arg failed:" >&2
    cat "$work/out" >&2
    status=1
    continue
  }
  if ! diff <(cd "$work/linux" && find . | sort) <(cd "$there" && find . | sort) >&2 ||
    ! diff -r "$work/linux" "$there" >&2; then
    echo "init_same: init $arg laid out other files or bytes than on Linux" >&2
    status=1
    continue
  fi
  echo "init_same: init $arg: the same $(cd "$there" && find . -type f | wc -l) files, byte for byte"
done
exit "$status"
