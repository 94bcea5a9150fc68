#!/usr/bin/env bash
# Many clients at once: SOAK_CLIENTS (default 10) real client processes, each the program's
# own windows on the offscreen platform, work on one shared folder for SOAK_SECONDS
# (default 8; set it to 60 or more for a real soak). Then every message, announcement,
# complaint, rating and counter they caused is checked in the folder's files.
# Usage: soak.sh BINDIR
set -euo pipefail
bin="$1"
clients="${SOAK_CLIENTS:-10}"
seconds="${SOAK_SECONDS:-8}"
# A driver that has not finished this long after its time is up counts as hung.
grace=60

for tool in razeve-share soak_client; do
  [ -x "$bin/$tool" ] || { echo "missing $bin/$tool"; exit 1; }
done

work="$(mktemp -d /tmp/razeve-soak.XXXXXX)"
# SOAK_KEEP=1 keeps the shared folder and the records for a look afterwards.
if [ -n "${SOAK_KEEP:-}" ]; then echo "soak: keeping $work"; else trap 'rm -rf "$work"' EXIT; fi
share="$work/share"
# As root, a folder of its own: init refuses one of root's, which no member could write.
[ "$(id -u)" -ne 0 ] || install -d -o nobody "$share"
"$bin/razeve-share" init "$share" >/dev/null

export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
echo "soak: $clients clients for $seconds s on $share"
pids=()
for ((i = 0; i < clients; i++)); do
  timeout --kill-after=5 $((seconds + grace)) \
    "$bin/soak_client" run "$share" "$i" "$clients" "$seconds" "$work/record-$i.tsv" \
    >"$work/out-$i.txt" 2>&1 &
  pids+=($!)
done

failed=0
for ((i = 0; i < clients; i++)); do
  rc=0
  wait "${pids[$i]}" || rc=$?
  if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
    echo "client $i hung (killed after $((seconds + grace)) s)"
    failed=1
  elif [ "$rc" -ne 0 ]; then
    echo "client $i failed (exit $rc)"
    failed=1
  fi
  # The platform's own chatter is of no interest unless the driver failed.
  if [ "$rc" -ne 0 ]; then
    sed "s/^/  client $i: /" "$work/out-$i.txt" | head -20
  fi
done

records=()
for ((i = 0; i < clients; i++)); do records+=("$work/record-$i.tsv"); done
rc=0
"$bin/soak_client" check "$share" "${records[@]}" || rc=$?
[ "$rc" -eq 0 ] && [ "$failed" -eq 0 ] || { echo "soak FAILED"; exit 1; }
echo "soak passed"
