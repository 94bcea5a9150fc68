#!/usr/bin/env bash
# Clients of both systems on one shared folder: two soak_client.exe under Wine and two Linux
# soak_client (each the program's own windows on the offscreen platform) work on one local
# folder at random for MIXED_SECONDS (default 60). Then the Linux `soak_client check` finds
# every message, announcement, complaint, rating and counter that any of them caused in the
# folder exactly as often as it was caused: nothing lost, nothing surplus. Prints the
# operations of each client and of each side.
#   mixed_soak.sh BUILD LINUX_BIN   (build-windows/, and the Linux build's bin/)
set -euo pipefail
build=$(cd "$1" && pwd)
linux=$2
for tool in soak_client razeve-share; do
  if [ ! -x "$linux/$tool" ]; then
    echo "SKIP: no Linux $tool at $linux (bash scripts/build.sh builds it)"
    exit 77
  fi
done
[ -f "$build/bin/soak_client.exe" ] || { echo "missing $build/bin/soak_client.exe"; exit 1; }
seconds=${MIXED_SECONDS:-60}
# A driver that has not finished this long after its time is up counts as hung.
grace=90

work=$(mktemp -d /tmp/razeve-mixed.XXXXXX)
# MIXED_KEEP=1 keeps the shared folder and the records for a look afterwards.
if [ -n "${MIXED_KEEP:-}" ]; then echo "mixed: keeping $work"; else trap 'rm -rf "$work"' EXIT; fi
share=$work/share
# As root, a folder of its own: init refuses one of root's, which no member could write.
[ "$(id -u)" -ne 0 ] || install -d -o nobody "$share"
"$linux/razeve-share" init "$share" >/dev/null
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }

export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
clients=4
# Clients 0 and 1 run on Linux, 2 and 3 under Wine.
side() { if [ "$1" -lt 2 ]; then echo Linux; else echo Windows; fi; }
echo "mixed: 2 Linux and 2 Windows clients for $seconds s on $share"
pids=()
for ((i = 0; i < clients; i++)); do
  if [ "$(side "$i")" = Linux ]; then
    timeout --kill-after=5 $((seconds + grace)) \
      "$linux/soak_client" run "$share" "$i" "$clients" "$seconds" "$work/record-$i.tsv" >"$work/out-$i.txt" 2>&1 &
  else
    (cd "$build/bin" && exec timeout --kill-after=5 $((seconds + grace)) "$build/wine-run.sh" soak_client.exe run \
      "$(windows_path "$share")" "$i" "$clients" "$seconds" "$(windows_path "$work/record-$i.tsv")") \
      >"$work/out-$i.txt" 2>&1 &
  fi
  pids+=($!)
done

failed=0
for ((i = 0; i < clients; i++)); do
  rc=0
  wait "${pids[$i]}" || rc=$?
  if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
    echo "client $i ($(side "$i")) hung (killed after $((seconds + grace)) s)"
    failed=1
  elif [ "$rc" -ne 0 ]; then
    echo "client $i ($(side "$i")) failed (exit $rc)"
    failed=1
  fi
  [ "$rc" -eq 0 ] || sed "s/^/  client $i: /" "$work/out-$i.txt" | head -20
done

# Each driver's closing figures: its operations in all, its slowest, and by kind.
declare -A total=([Linux]=0 [Windows]=0)
for ((i = 0; i < clients; i++)); do
  stats=$(grep -m1 "^stats" "$work/record-$i.tsv" 2>/dev/null || true)
  [ -n "$stats" ] || { echo "client $i ($(side "$i")): no figures in its record"; failed=1; continue; }
  IFS=$'\t' read -r _ ops slowest kind counts <<<"$stats"
  echo "client $i ($(side "$i")): $ops operations ($counts), slowest $slowest ms ($kind)"
  total[$(side "$i")]=$((${total[$(side "$i")]} + ops))
done
echo "operations by side: Linux ${total[Linux]}, Windows ${total[Windows]}"
[ "${total[Linux]}" -gt 0 ] && [ "${total[Windows]}" -gt 0 ] || { echo "a side did nothing"; failed=1; }

records=()
for ((i = 0; i < clients; i++)); do records+=("$work/record-$i.tsv"); done
rc=0
"$linux/soak_client" check "$share" "${records[@]}" || rc=$?
[ "$rc" -eq 0 ] && [ "$failed" -eq 0 ] || { echo "mixed soak FAILED"; exit 1; }
echo "mixed soak passed"
