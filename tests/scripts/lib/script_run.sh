# Sourced by the scripts that drive the built programs in a work folder of their own: the
# processes they start, their end, their failure and their waits. The caller sets work (the
# work folder, removed at exit) and may set out (a failure's screenshot goes there),
# fail_tag (said with each failure), fail_more (a function that says more about a failure),
# wait_seconds (each wait's limit, 60 s) or wait_deadline (one deadline for every wait).

pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL${fail_tag:+ ($fail_tag)}: $*" >&2
  [ -z "${out:-}" ] || import -window root "$out/failure.png" 2>/dev/null || true
  sed 's/^/  client: /' "$work/client.log" >&2 2>/dev/null || true
  [ -z "${fail_more:-}" ] || "$fail_more" >&2 || true
  exit 1
}

wait_until() {
  local until="${wait_deadline:-$((SECONDS + ${wait_seconds:-60}))}"
  while [ "$SECONDS" -lt "$until" ]; do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  fail "timed out waiting for: $*"
}
