#!/usr/bin/env bash
# The Debian package as a distribution and a member meet it: cpack builds the .deb, lintian
# finds no error or warning in it, apt-get installs it, the installed desktop entry and
# metainfo validate, the client started from its desktop entry (gio launch, under Xvfb)
# with a share remembered in the user settings shows the registration window and works in
# that share; the administrator password file survives a reinstall and a removal and goes
# with a purge. The package is purged at the end. An administrator password file the machine
# has is kept aside meanwhile (with its folder, when that holds nothing else) and put back.
# Usage: package.sh BINDIR. Exits 77 (skipped) when not root, when a tool is missing
# (scripts/deps.sh test installs them), or when the machine has razeve-chat installed, which
# the test would replace.
set -euo pipefail
bin="$(cd "$1" && pwd)"
build="$(dirname "$bin")"

skip() { echo "SKIP: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "installs a package: run as root"
for tool in cpack apt-get dpkg-query lintian desktop-file-validate appstreamcli xvfb-run xauth xdotool gio sha256sum; do
  command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed (as root: bash scripts/deps.sh test)"
done
[ -f "$build/CPackConfig.cmake" ] || { echo "FAIL: no CPackConfig.cmake in $build" >&2; exit 1; }
if dpkg-query -W -f='${Status}' razeve-chat 2>/dev/null | grep -q "ok installed"; then
  skip "razeve-chat is installed on this machine; the test does not replace an installation"
fi
admin_conf=/etc/razeve-chat/admin.conf

work="$(mktemp -d /tmp/razeve-package.XXXXXX)"
installed=false
client_pid=""
kept=""        # the machine's own admin.conf, kept aside in $work
kept_etc=""    # the mode, owner and group of its folder, when that was removed for the test
cleanup() {
  if [ -n "$client_pid" ] && kill -0 "$client_pid" 2>/dev/null; then kill "$client_pid" 2>/dev/null || true; fi
  if $installed; then apt_get purge razeve-chat >/dev/null 2>&1 || true; fi
  if [ -n "$kept" ]; then
    if [ -n "$kept_etc" ]; then
      read -r mode owner group <<<"$kept_etc"
      install -d -m "$mode" -o "$owner" -g "$group" /etc/razeve-chat
    fi
    if ! mv -f "$kept" "$admin_conf"; then
      echo "FAIL: could not put $admin_conf back; it is $kept" >&2
      exit 1
    fi
    echo "put $admin_conf back"
  fi
  rm -rf "$work"
}
trap cleanup EXIT
if [ -e "$admin_conf" ]; then
  # Purging deletes it: keep it aside, and put it back at the end whatever happens.
  mv "$admin_conf" "$work/admin.conf"
  kept="$work/admin.conf"
  echo "kept $admin_conf aside in $kept"
  if [ -z "$(ls -A /etc/razeve-chat)" ]; then
    kept_etc="$(stat -c '%a %U %G' /etc/razeve-chat)"
    rmdir /etc/razeve-chat
  fi
fi
etc_existed=false
[ -d /etc/razeve-chat ] && etc_existed=true
fail() { echo "FAIL: $*" >&2; exit 1; }
apt_get() {
  DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=300 --no-install-recommends "$@"
}

echo "== cpack"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
debs=("$work"/pkg/razeve-chat_*.deb)
[ -f "${debs[0]}" ] || fail "cpack made no .deb"
deb="${debs[0]}"
echo "built $(basename "$deb")"

echo "== lintian"
# Errors and warnings fail; information is shown only.
lintian_code=0
lintian --fail-on error,warning --display-info "$deb" >"$work/lintian.log" 2>&1 || lintian_code=$?
grep -v "running with root privileges" "$work/lintian.log" || true
[ "$lintian_code" -eq 0 ] || fail "lintian reports errors or warnings (above), exit code $lintian_code"

echo "== install"
apt_get install "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get install"; }
installed=true
for f in /usr/bin/razeve-chat /usr/bin/razeve-share /usr/share/man/man1/razeve-chat.1.gz \
         /usr/share/man/man1/razeve-share.1.gz /usr/share/doc/razeve-chat/copyright \
         /usr/share/man/ru/man1/razeve-chat.1.gz /usr/share/man/ru/man1/razeve-share.1.gz \
         /usr/share/doc/razeve-chat/README.md.gz /usr/share/doc/razeve-chat/kak-nachat.md.gz \
         /usr/share/doc/razeve-chat/changelog.Debian.gz /usr/share/applications/razeve-chat.desktop \
         /usr/share/metainfo/org.razeve.chat.metainfo.xml; do
  [ -f "$f" ] || fail "the package did not install $f"
done
desktop-file-validate /usr/share/applications/razeve-chat.desktop || fail "desktop-file-validate (above)"
appstreamcli validate --no-net /usr/share/metainfo/org.razeve.chat.metainfo.xml || fail "appstreamcli validate (above)"
version="$(env -u DISPLAY -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY razeve-chat --version)" || fail "razeve-chat --version"
[ "$version" = "razeve-chat $(dpkg-query -W -f='${Version}' razeve-chat | sed 's/-[^-]*$//')" ] || fail "razeve-chat --version says \"$version\""

echo "== the client from its desktop entry, with a remembered share"
share="$work/share"
# As root, a folder of its own: init refuses one of root's, which no member could write.
[ "$(id -u)" -ne 0 ] || install -d -o nobody "$share"
razeve-share init "$share" >/dev/null || fail "razeve-share init"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/razeve-chat"
printf '[share]\nfolder=%s\n' "$share" >"$XDG_CONFIG_HOME/razeve-chat/razeve-chat.ini"
cd "$HOME"   # no shared folder: only the remembered one can bring the client to its share
unset QT_QPA_PLATFORM
export RAZEVE_PACKAGE_WORK="$work" RAZEVE_PACKAGE_SHARE="$share"
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" bash -euo pipefail -c '
  gio launch /usr/share/applications/razeve-chat.desktop >"$RAZEVE_PACKAGE_WORK/client.log" 2>&1
  window=""
  for _ in $(seq 1 600); do
    window="$(xdotool search --name "^Вход пользователя в Чат \(Author: Zudazar\)$" 2>/dev/null | head -n 1 || true)"
    [ -n "$window" ] && break
    if xdotool search --name "^Выберите общую папку чата$" >/dev/null 2>&1; then
      echo "the client asked for the folder although one is remembered" >&2; exit 1
    fi
    sleep 0.1
  done
  [ -n "$window" ] || { echo "no registration window within a minute; client output:" >&2; cat "$RAZEVE_PACKAGE_WORK/client.log" >&2; exit 1; }
  pid="$(xdotool getwindowpid "$window")"
  echo "$pid" >"$RAZEVE_PACKAGE_WORK/client.pid"
  [ "$(readlink "/proc/$pid/exe")" = /usr/bin/razeve-chat ] || { echo "the window is not the installed client" >&2; exit 1; }
  [ "$(readlink "/proc/$pid/cwd")" = "$RAZEVE_PACKAGE_SHARE" ] || { echo "the client works in $(readlink "/proc/$pid/cwd")" >&2; exit 1; }
  kill "$pid"
' || fail "starting the installed client from its desktop entry (above)"
client_pid="$(cat "$work/client.pid" 2>/dev/null || true)"
echo "registration window shown, client working in the remembered share"
[ "$(cat "$XDG_CONFIG_HOME/razeve-chat/razeve-chat.ini")" = "$(printf '[share]\nfolder=%s' "$share")" ] \
  || fail "the settings file changed: $(cat "$XDG_CONFIG_HOME/razeve-chat/razeve-chat.ini")"

echo "== the administrator password across reinstall, removal and purge"
printf '%s\n' 'пароль админа' | razeve-share admin-password >/dev/null || fail "razeve-share admin-password"
sum="$(sha256sum "$admin_conf")"
apt_get install --reinstall "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get install --reinstall"; }
[ "$(sha256sum "$admin_conf" 2>/dev/null)" = "$sum" ] || fail "a reinstall changed or deleted $admin_conf"
apt_get remove razeve-chat >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get remove"; }
installed=false
[ "$(sha256sum "$admin_conf" 2>/dev/null)" = "$sum" ] || fail "removing the package changed or deleted $admin_conf"
apt_get install "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get install after remove"; }
installed=true
[ "$(sha256sum "$admin_conf" 2>/dev/null)" = "$sum" ] || fail "installing again changed or deleted $admin_conf"
apt_get purge razeve-chat >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get purge"; }
installed=false
[ ! -e "$admin_conf" ] || fail "purging the package left $admin_conf"
if ! $etc_existed && [ -e /etc/razeve-chat ]; then fail "purging the package left /etc/razeve-chat"; fi
[ ! -e /usr/bin/razeve-chat ] || fail "purging the package left /usr/bin/razeve-chat"
echo "PASS"
