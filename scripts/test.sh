#!/usr/bin/env bash
# Installs what is missing (deps.sh test), builds, and runs every test through ctest; then
# builds again with the sanitizers in build-sanitize/ and runs the suite there a second time.
# After each run the reasons of the skipped tests are printed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test

# The reason each skipped test gave (a script's "SKIP" line, a gtest case's skip message),
# from ctest's log of the run in folder $1.
print_skips() {
  python3 - "$1/Testing/Temporary/LastTest.log" <<'PY'
import re, sys
try:
    lines = open(sys.argv[1], encoding="utf-8", errors="replace").read().splitlines()
except OSError:
    sys.exit(0)
test, out = None, []
for i, line in enumerate(lines):
    m = re.match(r"^\d+/\d+ Testing: (\S+)", line)
    if m:
        test = m.group(1)
    elif line.startswith("SKIP"):
        out.append(f"{test}: {line}")
    elif line.endswith(": Skipped") and i + 1 < len(lines):
        out.append(f"{test}: {lines[i + 1]}")
if out:
    print("Skipped, and why:")
    print("\n".join("  " + o for o in out))
PY
}

# Tests and benchmarks on, whatever an earlier configure of build/ (run-demo.sh's) left there;
# a run that finds no tests fails.
bash scripts/build.sh -DRAZEVE_WERROR=ON -DRAZEVE_TESTS=ON -DRAZEVE_BENCH=ON
status=0
(cd build && ctest --output-on-failure --no-tests=error -j"$(nproc)") || status=$?
print_skips build
[ "$status" -eq 0 ] || exit "$status"

# The Windows programs and their tests, cross-built and run under Wine. The first run as root builds
# Qt and libsodium for Windows into the cache outside the clone (about 6 minutes here, about 18 on two
# cores); later runs, as root or as a member, use it. A member without the cache cannot install
# what it needs: the tests are skipped then, saying so.
if [ -n "$(bash scripts/build-windows.sh --cached 2>/dev/null)" ] || [ "$(id -u)" -eq 0 ]; then
  status=0
  bash scripts/build-windows.sh --test -DRAZEVE_WERROR=ON || status=$?
  print_skips build-windows
  [ "$status" -eq 0 ] || exit "$status"
else
  echo "SKIP Windows tests: no Qt for Windows in the cache, and only root can build it (run bash scripts/build-windows.sh as root once)"
fi

# The whole suite a second time, built with AddressSanitizer and UndefinedBehaviorSanitizer
# in a folder of its own. Left out there: the network-share test (label netshare), which runs
# Samba, sshd and FUSE mounts in namespaces for minutes and whose clients' code the sanitized
# run covers on a local folder already, and any test labelled no-sanitize (its CMake entry
# says why). Leaks inside system libraries are suppressed (tests/sanitize/lsan.supp), nothing else.
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRAZEVE_WERROR=ON -DRAZEVE_SANITIZE=ON \
  -DRAZEVE_TESTS=ON -DRAZEVE_BENCH=OFF >/dev/null
cmake --build build-sanitize -j"$(nproc)"
cd build-sanitize
export ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS="suppressions=$PWD/../tests/sanitize/lsan.supp:print_suppressions=0"
status=0
ctest --output-on-failure --no-tests=error -j"$(nproc)" -LE '^(netshare|no-sanitize)$' || status=$?
print_skips .
exit "$status"
