#!/usr/bin/env bash
# Runs every benchmark once, at its small sizes (logs of 1 000 lines; no case of 100 000 or
# more lines), one repetition and a short minimum time: a run that aborts, exits with an error
# or reports an error for any case (SkipWithError), or a benchmark that gives no result, fails.
# Usage: smoke.sh BINDIR   (the folder of the built bench_* programs)
set -euo pipefail
bin="$(cd "$1" && pwd)"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$out"

# Cases of 100 000 and 1 000 000 lines are left out (".../100000", ".../lines:1000000/...").
filter='-[/:]10{5,6}(/|$)'
status=0
found=0
for prog in "$bin"/bench_*; do
  [ -x "$prog" ] || continue
  name="$(basename "$prog")"
  found=$((found + 1))
  "$prog" --benchmark_list_tests=true --benchmark_filter="$filter" >"$out/$name.list"
  if ! "$prog" --benchmark_filter="$filter" --benchmark_repetitions=1 \
    --benchmark_min_time=0.01 --benchmark_out="$out/$name.json" --benchmark_out_format=json \
    >"$out/$name.txt" 2>&1; then
    echo "FAIL $name: exit status $? (output below)"
    cat "$out/$name.txt"
    status=1
    continue
  fi
  python3 - "$name" "$out/$name.list" "$out/$name.json" <<'PY' || status=1
import json, sys
name, listed, results = sys.argv[1], sys.argv[2], sys.argv[3]
wanted = [l.strip() for l in open(listed) if l.strip()]
runs = json.load(open(results))["benchmarks"]
seen = {r["run_name"] for r in runs}
bad = [f"{r['name']}: {r.get('error_message', 'error')}" for r in runs if r.get("error_occurred")]
bad += [f"{w}: no result" for w in wanted if w not in seen]
if not wanted:
    bad.append("no benchmark listed")
for b in bad:
    print(f"FAIL {name} {b}")
if not bad:
    print(f"ok   {name}: {len(wanted)} cases")
sys.exit(1 if bad else 0)
PY
done
if [ "$found" -eq 0 ]; then
  echo "FAIL no bench_* program in $bin"
  exit 1
fi
exit "$status"
