#!/usr/bin/env bash
# The lock between clients of both systems: RACE_PROCESSES (default 2) store_race.exe under Wine
# and as many Linux store_race, started together once all are ready, take the lock of one local
# folder RACE_COUNT times each (default 100), each hold making a marker file exclusively, noting
# its holder in turn and raising a counter of the guest profile. No hold finds another's marker
# (no double holder), the counter is the sum of all raises (no raise lost to a second holder),
# no marker is left, and the lock went from one system to the other (the figure printed).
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
# RACE_SHARE: an empty folder to race on in place of one of its own (a network mount).
share=${RACE_SHARE:-$work/share}
[ -n "${RACE_SHARE:-}" ] || [ "$(id -u)" -ne 0 ] || install -d -o nobody "$share"
"$linux/razeve-share" init "$share" >/dev/null
win_share=$(printf 'Z:%s' "$share" | tr / '\\')

pids=()
names=()
go="$work/go"
for ((i = 0; i < per_side; i++)); do
  timeout 300 "$linux/store_race" "$share" "$count" "$hold_ms" "linux-$i" "$go" >"$work/linux-$i.txt" 2>&1 &
  pids+=($!)
  names+=("linux-$i")
  (cd "$build/bin" && exec timeout 300 "$build/wine-run.sh" store_race.exe "$win_share" "$count" "$hold_ms" \
    "windows-$i" "$(printf 'Z:%s' "$go" | tr / '\\')") >"$work/windows-$i.txt" 2>&1 &
  pids+=($!)
  names+=("windows-$i")
done
for _ in $(seq 600); do
  [ "$(cat "$work"/*-*.txt 2>/dev/null | grep -c '^ready')" -lt ${#pids[@]} ] || break
  sleep 0.1
done
touch "$go"
failed=0
for ((i = 0; i < ${#pids[@]}; i++)); do
  rc=0
  wait "${pids[$i]}" || rc=$?
  out=$(tr -d '\r' <"$work/${names[$i]}.txt")
  if [ "$rc" -ne 0 ]; then
    echo "${names[$i]} failed (exit $rc): $out"
    failed=1
    continue
  fi
  done_line=$(grep '^done' <<<"$out" || true)
  echo "${names[$i]}: $done_line (raises, holds that found another holder, busy, lost)"
  read -r _ raised doubled busy lost <<<"$done_line"
  [ "$raised" = "$count" ] || { echo "${names[$i]}: $raised raises, not $count"; failed=1; }
  [ "$doubled" = 0 ] || { echo "${names[$i]}: $doubled holds found another holder's marker"; failed=1; }
done
expected=$((2 * per_side * count))
counter=$(sed -n 4p "$share/Users/Default.fil" | tr -d '\r')
echo "counter $counter, expected $expected ($((2 * per_side)) processes, $count raises each)"
[ "$counter" = "$expected" ] || { echo "raises lost: a second holder wrote over another's"; failed=1; }
[ ! -e "$share/race-holder" ] || { echo "the marker was left"; failed=1; }
# Holds in turn whose holder runs on the other system than the one before.
crossings=$(sed 's/-.*//' "$share/race-order" | uniq | wc -l)
echo "the lock went $((crossings - 1)) times from one system to the other"
[ "$crossings" -gt 2 ] || { echo "the two systems' processes did not race"; failed=1; }
[ "$failed" -eq 0 ] || { echo "lock race FAILED"; exit 1; }
echo "lock race passed"
