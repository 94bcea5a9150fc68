#!/usr/bin/env bash
# Many clients at once: SOAK_CLIENTS (default 10) real client processes, each the program's
# own windows on the offscreen platform, work on one shared folder for SOAK_SECONDS
# (default 8; set it to 60 or more for a real soak), on a folder of its own or on SOAK_SHARE. Then every message, announcement,
# complaint, rating and counter they caused is checked in the folder's files.
# With SOAK_WINDOWS_BUILD (build-windows/) the last SOAK_WINDOWS_CLIENTS of them are
# soak_client.exe under Wine on the same folder (tests/windows/mixed_soak.sh); the figures of
# each client and of each system are printed.
# Usage: soak.sh BINDIR
set -euo pipefail
bin="$1"
clients="${SOAK_CLIENTS:-10}"
seconds="${SOAK_SECONDS:-8}"
# A driver that has not finished this long after its time is up counts as hung.
grace=60

windows="${SOAK_WINDOWS_BUILD:-}"
on_windows=0
[ -z "$windows" ] || on_windows="${SOAK_WINDOWS_CLIENTS:-2}"
for tool in razeve-share soak_client; do
  [ -x "$bin/$tool" ] || { echo "missing $bin/$tool"; exit 1; }
done
[ -z "$windows" ] || [ -f "$windows/bin/soak_client.exe" ] || { echo "missing $windows/bin/soak_client.exe"; exit 1; }
# The system a client runs on: the last on_windows ones under Wine.
side() { if [ "$1" -lt $((clients - on_windows)) ]; then echo Linux; else echo Windows; fi; }
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }

work="$(mktemp -d /tmp/razeve-soak.XXXXXX)"
# SOAK_KEEP=1 keeps the shared folder and the records for a look afterwards.
if [ -n "${SOAK_KEEP:-}" ]; then echo "soak: keeping $work"; else trap 'rm -rf "$work"' EXIT; fi
# SOAK_SHARE: an empty folder to share in place of one of its own (a network mount).
share="${SOAK_SHARE:-$work/share}"
# As root, a folder of its own: init refuses one of root's, which no member could write.
[ -n "${SOAK_SHARE:-}" ] || [ "$(id -u)" -ne 0 ] || install -d -o nobody "$share"
"$bin/razeve-share" init "$share" >/dev/null

export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
echo "soak: $clients clients ($on_windows of them under Wine) for $seconds s on $share"
pids=()
for ((i = 0; i < clients; i++)); do
  if [ "$(side "$i")" = Linux ]; then
    timeout --kill-after=5 $((seconds + grace)) \
      "$bin/soak_client" run "$share" "$i" "$clients" "$seconds" "$work/record-$i.tsv" \
      >"$work/out-$i.txt" 2>&1 &
  else
    (cd "$windows/bin" && exec timeout --kill-after=5 $((seconds + grace)) "$windows/wine-run.sh" soak_client.exe run \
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
  # The platform's own chatter is of no interest unless the driver failed.
  if [ "$rc" -ne 0 ]; then
    sed "s/^/  client $i: /" "$work/out-$i.txt" | head -20
  fi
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
if [ "$on_windows" -gt 0 ]; then
  echo "operations by system: Linux ${total[Linux]}, Windows ${total[Windows]}"
  [ "${total[Linux]}" -gt 0 ] && [ "${total[Windows]}" -gt 0 ] || { echo "a system's clients did nothing"; failed=1; }
fi

records=()
for ((i = 0; i < clients; i++)); do records+=("$work/record-$i.tsv"); done
rc=0
"$bin/soak_client" check "$share" "${records[@]}" || rc=$?
[ "$rc" -eq 0 ] && [ "$failed" -eq 0 ] || { echo "soak FAILED"; exit 1; }
echo "soak passed"
