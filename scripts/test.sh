#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through ctest; then builds again with
# the sanitizers in build-sanitize/ and runs the suite there a second time.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh -DRAZEVE_WERROR=ON
cd build
ctest --output-on-failure -j"$(nproc)"
cd ..

# The whole suite a second time, built with AddressSanitizer and UndefinedBehaviorSanitizer
# in a folder of its own. Left out there: the network-share test (label netshare), which runs
# Samba, sshd and FUSE mounts in namespaces for minutes and whose clients' code the sanitized
# run covers on a local folder already, and any test labelled no-sanitize (its CMake entry
# says why). Leaks inside system libraries are suppressed (tests/sanitize/lsan.supp), nothing else.
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRAZEVE_WERROR=ON -DRAZEVE_SANITIZE=ON \
  -DRAZEVE_BENCH=OFF >/dev/null
cmake --build build-sanitize -j"$(nproc)"
cd build-sanitize
export ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS="suppressions=$PWD/../tests/sanitize/lsan.supp:print_suppressions=0"
ctest --output-on-failure -j"$(nproc)" -LE '^(netshare|no-sanitize)$'
