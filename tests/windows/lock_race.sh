#!/usr/bin/env bash
# The lock between clients of both systems: RACE_PROCESSES (default 2) store_race.exe under Wine
# and as many Linux store_race take the lock of one local folder RACE_COUNT times each (default
# 100), each hold making a marker file exclusively and raising a counter of the guest profile.
# No hold finds another's marker (no double holder), the counter is the sum of all raises (no
# raise lost to a second holder), and no marker is left.
#   lock_race.sh BUILD LINUX_BIN   (build-windows/, and the Linux build's bin/)
set -euo pipefail
build=$(cd "$1" && pwd)
linux=$2
for tool in store_race razeve-share; do
  if [ ! -x "$linux/$tool" ]; then
    echo "SKIP: no Linux $tool at $linux (bash scripts/build.sh builds it)"
    exit 77
  fi
done
[ -f "$build/bin/store_race.exe" ] || { echo "missing $build/bin/store_race.exe"; exit 1; }
per_side=${RACE_PROCESSES:-2}
count=${RACE_COUNT:-100}
hold_ms=5

work=$(mktemp -d /tmp/razeve-race.XXXXXX)
trap 'rm -rf "$work"' EXIT
share=$work/share
[ "$(id -u)" -ne 0 ] || install -d -o nobody "$share"
"$linux/razeve-share" init "$share" >/dev/null
win_share=$(printf 'Z:%s' "$share" | tr / '\\')

pids=()
names=()
for ((i = 0; i < per_side; i++)); do
  timeout 300 "$linux/store_race" "$share" "$count" "$hold_ms" >"$work/linux-$i.txt" 2>&1 &
  pids+=($!)
  names+=("linux-$i")
  (cd "$build/bin" && exec timeout 300 "$build/wine-run.sh" store_race.exe "$win_share" "$count" "$hold_ms") \
    >"$work/windows-$i.txt" 2>&1 &
  pids+=($!)
  names+=("windows-$i")
done
failed=0
for ((i = 0; i < ${#pids[@]}; i++)); do
  rc=0
  wait "${pids[$i]}" || rc=$?
  out=$(tr -d '\r' <"$work/${names[$i]}.txt")
  echo "${names[$i]}: $out"
  if [ "$rc" -ne 0 ]; then
    echo "${names[$i]} failed (exit $rc)"
    failed=1
    continue
  fi
  read -r _ raised doubled busy lost <<<"$(grep '^done' <<<"$out")"
  [ "$raised" = "$count" ] || { echo "${names[$i]}: $raised raises, not $count"; failed=1; }
  [ "$doubled" = 0 ] || { echo "${names[$i]}: $doubled holds found another holder's marker"; failed=1; }
done
expected=$((2 * per_side * count))
counter=$(sed -n 4p "$share/Users/Default.fil" | tr -d '\r')
echo "counter $counter, expected $expected ($((2 * per_side)) processes, $count raises each)"
[ "$counter" = "$expected" ] || { echo "raises lost: a second holder wrote over another's"; failed=1; }
[ ! -e "$share/race-holder" ] || { echo "the marker was left"; failed=1; }
[ "$failed" -eq 0 ] || { echo "lock race FAILED"; exit 1; }
echo "lock race passed"
