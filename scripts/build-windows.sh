#!/usr/bin/env bash
# Cross-builds the Windows programs on Debian 12: installs the MinGW-w64 compilers, Wine and NSIS
# (as root; otherwise prints the line to run), builds Qt base and libsodium for Windows from
# Debian's own source packages into a cache outside the clone (kept between runs, one folder per
# version, so only the first run builds them). Then it builds the project itself for Windows into
# build-windows/: bin/razeve-chat.exe, razeve-share.exe and the test programs with the DLLs,
# plugins and Qt's Russian beside them (cmake/Windows.cmake), and the installer
# build-windows/razeve-chat-setup-VERSION.exe (NSIS). With --test it then runs the Windows tests
# under Wine (ctest; one Xvfb display for them all).
#   bash scripts/build-windows.sh [--test] [CMAKE_OPTION...]
#   RAZEVE_WINDOWS_CACHE   the cache (default /var/cache/razeve-chat/windows)
#   RAZEVE_WINDOWS_JOBS    parallel jobs (default: the number of cores)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
run_tests=0
[ "${1:-}" = "--test" ] && { run_tests=1; shift; }
# --cached: prints the Qt cache's folder when it is built for the installed versions, else nothing.
if [ "${1:-}" = "--cached" ]; then
  qt=$(dpkg-query -W -f='${source:Version}' qt6-base-dev 2>/dev/null) || exit 0
  gcc=$(x86_64-w64-mingw32-g++-posix -dumpversion 2>/dev/null) || exit 0
  dir="${RAZEVE_WINDOWS_CACHE:-/var/cache/razeve-chat/windows}/qt6-base-$qt-mingw$gcc"
  sodium=$(dpkg-query -W -f='${source:Version}' libsodium-dev 2>/dev/null) || exit 0
  [ -f "$dir/.complete" ] && [ -f "${dir%/*}/libsodium-$sodium-mingw$gcc/.complete" ] && echo "$dir"
  exit 0
fi
cache=${RAZEVE_WINDOWS_CACHE:-/var/cache/razeve-chat/windows}
jobs=${RAZEVE_WINDOWS_JOBS:-$(nproc)}

PACKAGES=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 nsis
  ninja-build cmake dpkg-dev xz-utils autoconf automake libtool pkg-config googletest qt6-base-dev qt6-tools-dev
  qt6-l10n-tools qt6-translations-l10n xvfb xauth xdotool x11-utils imagemagick)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Debian's source packages are fetched with apt-get source, which needs a deb-src entry for the
# archive the machine installs from.
srcs=/etc/apt/sources.list.d/razeve-chat-deb-src.sources
need_src=0
apt-get indextargets --format '$(IDENTIFIER)' 2>/dev/null | grep -qx 'Sources' || need_src=1
if [ ${#missing[@]} -gt 0 ] || [ "$need_src" -eq 1 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "Run as root first (or install: ${missing[*]}; and add a deb-src entry)." >&2
    exit 1
  fi
  if [ "$need_src" -eq 1 ]; then
    # The deb entries of the machine's own sources, as deb-src.
    python3 - "$srcs" <<'PY'
import glob, os, re, sys
out = []
for f in glob.glob("/etc/apt/sources.list.d/*.sources"):
    for stanza in open(f).read().split("\n\n"):
        if re.search(r"^Types:(.*\s)?deb(\s|$)", stanza, re.M) and "Enabled: no" not in stanza:
            out.append(re.sub(r"^Types:.*$", "Types: deb-src", stanza.strip(), flags=re.M))
if os.path.exists("/etc/apt/sources.list"):
    for line in open("/etc/apt/sources.list").read().splitlines():
        if line.startswith("deb "):
            out.append("deb-src " + line[4:])
if not out:
    sys.exit("no deb entry to make a deb-src entry of")
# One-line entries go in a .list file of their own.
stanzas = [o for o in out if not o.startswith("deb-src ")]
lines = [o for o in out if o.startswith("deb-src ")]
open(sys.argv[1], "w").write("\n\n".join(stanzas) + "\n")
if lines:
    open(sys.argv[1].replace(".sources", ".list"), "w").write("\n".join(lines) + "\n")
PY
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  [ ${#missing[@]} -eq 0 ] || apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

source_version() { apt-cache showsrc "$1" | awk '/^Version:/ {print $2}' | sort -V | tail -1; }
qt_version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev)
sodium_version=$(dpkg-query -W -f='${source:Version}' libsodium-dev 2>/dev/null || source_version libsodium)
gcc_version=$(x86_64-w64-mingw32-g++-posix -dumpversion)
qt_prefix="$cache/qt6-base-$qt_version-mingw$gcc_version"
sodium_prefix="$cache/libsodium-$sodium_version-mingw$gcc_version"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
mkdir -p "$cache"

fetch_source() { # package version folder
  local work=$3
  rm -rf "$work" && mkdir -p "$work"
  (cd "$work" && apt-get source -qq "$1=$2" >/dev/null)
}

if [ ! -f "$qt_prefix/.complete" ]; then
  echo "Building Qt base $qt_version for Windows into $qt_prefix (once; about 15 minutes on 8 cores)"
  work="$cache/work-qt"
  fetch_source qt6-base "$qt_version" "$work"
  src=$(find "$work" -maxdepth 1 -mindepth 1 -type d -name 'qt6-base-*' | head -1)
  host_cmake=$(dirname "$(dirname "$(find /usr/lib -path '*/cmake/Qt6/Qt6Config.cmake' | head -1)")")
  rm -rf "$qt_prefix"
  # Only what the programs link: Core, Gui, Widgets, Test and the Windows platform and style
  # plugins. The Debian tarball lacks the wintab header (tablet events off), and the Windows
  # platform plugin of this version needs OpenGL on to compile.
  cmake -G Ninja -S "$src" -B "$work/build" -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$qt_prefix" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$host_cmake" \
    -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF \
    -DFEATURE_system_freetype=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
    -DFEATURE_system_doubleconversion=OFF -DFEATURE_system_md4c=OFF \
    -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_network=OFF -DFEATURE_printsupport=OFF \
    -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_opengl=ON -DINPUT_opengl=desktop \
    -DFEATURE_tabletevent=OFF -DFEATURE_sql_sqlite=OFF -DFEATURE_testlib=ON \
    >"$work/configure.log" 2>&1 || { tail -40 "$work/configure.log" >&2; exit 1; }
  cmake --build "$work/build" -j"$jobs" >"$work/build.log" 2>&1 || { tail -40 "$work/build.log" >&2; exit 1; }
  cmake --install "$work/build" >"$work/install.log" 2>&1
  touch "$qt_prefix/.complete"
  rm -rf "$work"
fi

if [ ! -f "$sodium_prefix/.complete" ]; then
  echo "Building libsodium $sodium_version for Windows into $sodium_prefix (once)"
  work="$cache/work-sodium"
  fetch_source libsodium "$sodium_version" "$work"
  src=$(find "$work" -maxdepth 1 -mindepth 1 -type d -name 'libsodium-*' | head -1)
  rm -rf "$sodium_prefix"
  (cd "$src" && autoreconf -fi >"$work/autoreconf.log" 2>&1 && ./configure --host=x86_64-w64-mingw32 --prefix="$sodium_prefix" --disable-shared \
    --enable-static CC=x86_64-w64-mingw32-gcc-posix >"$work/configure.log" 2>&1 &&
    make -j"$jobs" >"$work/build.log" 2>&1 && make install >"$work/install.log" 2>&1) ||
    { tail -40 "$work"/*.log >&2; exit 1; }
  touch "$sodium_prefix/.complete"
  rm -rf "$work"
fi

echo "Qt for Windows: $qt_prefix (qt-cmake in its bin/)"
echo "libsodium for Windows: $sodium_prefix"

out="$root/build-windows"
# Qt's toolchain file chains to ours in this clone (Qt keeps the path of the clone it was built from).
mkdir -p "$out"
"$qt_prefix/bin/qt-cmake" -G Ninja -S "$root" -B "$out" -Wno-dev -DCMAKE_BUILD_TYPE=Release \
  -DQT_CHAINLOAD_TOOLCHAIN_FILE="$toolchain" -DRAZEVE_WINDOWS_PREFIXES="$sodium_prefix" \
  -DRAZEVE_SODIUM_PREFIX="$sodium_prefix" -DRAZEVE_BENCH=OFF "$@" >"$out/configure.log" 2>&1 ||
  { tail -40 "$out/configure.log" >&2; exit 1; }
cmake --build "$out" -j"$jobs"
cmake --build "$out" --target razeve_installer
echo "Built: $(cd "$out/bin" && ls ./*.exe | sed 's|^\./||' | tr '\n' ' ')"
echo "Installer: $(ls "$out"/razeve-chat-setup-*.exe)"
if [ "$run_tests" -eq 1 ]; then
  # One X display for every test (Wine's windows, the client's screenshot), chosen by Xvfb itself.
  number="$out/xvfb-display"
  rm -f "$number"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$number" 2>/dev/null &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$number" ] && break; sleep 0.1; done
  [ -s "$number" ] || { echo "Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$(cat "$number")"
  # The build's Wine prefix, made before the tests start. Wine finds \\server\share in
  # dosdevices/unc/server/share: the tests reach drive C: as the host's administrative share
  # \\localhost\C$ there. Wine's DefineDosDeviceW gives no drive: the drive R: of an empty folder,
  # for a shared folder at a drive's root (RAZEVE_TEST_DRIVE).
  prefix="$out/wineprefix"
  "$out/wine-run.sh" cmd /c exit >/dev/null 2>&1 || true
  mkdir -p "$prefix/dosdevices/unc/localhost" "$out/drive-r"
  ln -sfn ../../c: "$prefix/dosdevices/unc/localhost/c\$"
  ln -sfn "$out/drive-r" "$prefix/dosdevices/r:"
  export RAZEVE_TEST_DRIVE=R:
  status=0
  ctest --test-dir "$out" --output-on-failure --no-tests=error -j"$jobs" || status=$?
  WINEPREFIX="$out/wineprefix" /usr/lib/wine/wineserver -k 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  exit "$status"
fi
