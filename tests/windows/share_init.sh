#!/usr/bin/env bash
# razeve-share.exe init under Wine lays out the same folders and files, byte for byte, as the
# Linux razeve-share init: in a folder with a Latin name and in one with a Cyrillic name, each
# given as a Windows path (Z:\...).
#   share_init.sh BUILD LINUX_BIN   (build-windows/, and the Linux build's bin/)
set -euo pipefail
build=$(cd "$1" && pwd)
linux="$2/razeve-share"
if [ ! -x "$linux" ]; then
  echo "SKIP: no Linux razeve-share at $linux to compare with (bash scripts/build.sh builds it)"
  exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
for name in chat "Общий чат"; do
  mkdir -p "$scratch/windows" "$scratch/linux"
  win=$(printf 'Z:%s' "$scratch/windows/$name" | tr / '\\')
  if ! (cd "$build/bin" && "$build/wine-run.sh" razeve-share.exe init "$win") >"$scratch/out" 2>&1; then
    echo "FAIL: razeve-share.exe init \"$win\" failed:"; cat "$scratch/out"; status=1; continue
  fi
  # Run by root on a folder of root's the Linux check finds that no member could write it (exit
  # 1); the files are laid out all the same.
  "$linux" init "$scratch/linux/$name" >/dev/null 2>&1 || true
  (cd "$scratch/linux/$name" && find . -printf '%y %P\n' | sort) >"$scratch/linux.list"
  (cd "$scratch/windows/$name" && find . -printf '%y %P\n' | sort) >"$scratch/windows.list"
  if ! diff -u "$scratch/linux.list" "$scratch/windows.list"; then
    echo "FAIL ($name): the Windows init laid out other entries than the Linux one"; status=1
  else
    while read -r type path; do
      [ "$type" = f ] || continue
      cmp "$scratch/linux/$name/$path" "$scratch/windows/$name/$path" || { echo "FAIL ($name): $path differs"; status=1; }
    done <"$scratch/linux.list"
  fi
  echo "$name: $(grep -c '^f' "$scratch/linux.list") files, $(grep -c '^d' "$scratch/linux.list") folders compared"
  rm -rf "$scratch/windows" "$scratch/linux"
done
exit "$status"
