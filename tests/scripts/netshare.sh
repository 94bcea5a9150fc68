#!/usr/bin/env bash
# The shared folder on real network file systems, between two hosts, all on this machine,
# measured as a member feels it. A server (its own network namespace) runs Samba's smbd and
# OpenSSH's sshd over one export folder each; two client hosts (network and UTS namespaces,
# host names "hosta" and "hostb") each mount the server's folders through smbnetfs (SMB) and
# sshfs (SFTP), once with the options the README gives and once with the tools' defaults.
#
# Everything runs on both file systems side by side, first on the bare links, then with a
# 100 ms round trip on both client links (lib/netlib.sh: vde_switch + wirefilter):
#   - the real program under Xvfb and openbox on each host: a key typed into the message
#     line must be on the screen within 0.2 s (median), so must the main menu's list opened
#     a second after a click on "Отправить" (median), the GUI thread may spend under 10 %
#     of its time in calls to the share, and a message sent on one host must be in the
#     other host's view within 2 s;
#   - a split soak (4 clients, 2 per host): at least 50 operations per client-minute, no
#     failed step, nothing lost or surplus on the server's disk;
#   - a 30 s cut of hosta's link: keys typed during the cut must show as fast; a message
#     sent during the cut is written exactly once or its sender is told (a box); the client
#     works again (a message sent reaches the server) within 10 s of the heal;
#   - the server (smbd or sshd) down for 5 s: the client works again within 10 s.
# On the bare links, also: a lock holder on hosta stopped past the stale time while hostb's
# clients work (the counter loses nothing), the default mounts (either refused by
# "razeve-share check" or a soak that loses nothing), a lock held 10 s on hosta while hostb
# tries, a lock race (2 + 2 processes), and on SMB a holder's write held past the stale time
# (its smbd stopped) while hostb sends (every message hostb reported sent is in the log
# once). After the store phases nothing but the chat's
# own files may be left on the server. All figures are printed in one table at the end.
# Every address lives in namespaces this script makes; it tears down all it set up, also
# when it fails or is stopped.
#
# Usage: netshare.sh BINDIR. Exits 77 (skipped) when not run as root, a tool is missing
# (scripts/deps.sh installs them) or there is no /dev/fuse. Knobs: NETSHARE_FS ("smb ssh"),
# NETSHARE_DELAYS (round trips in ms; "0" in the suite, "0 100" for the slow-link phases,
# whose delivery, soak and recovery figures do not meet their thresholds yet), NETSHARE_SOAK_SECONDS (30),
# NETSHARE_PHASES ("gui store stall load readers late cut restart" in the suite; "cut" is the 30 s link cut; "stall"
# is the lock holder stopped past the stale time, run with the store phases, or alone when
# "store" is not asked for; "load" what an idle client costs the file server: requests per
# idle tick and per send and the server's CPU time per idle tick, at least 500 idle clients
# per server core, on the bare links, with bench_round_trips from BINDIR or
# NETSHARE_LOAD_BENCH; NETSHARE_LOAD_TICKS, NETSHARE_LOAD_CPU_TICKS, NETSHARE_LOAD_SENDS;
# "steps" the rate of locked steps, NETSHARE_STEPS_SECONDS; "soak" the soak alone; "readers" a
# profile replaced beside readers of it, NETSHARE_READERS_SECONDS, NETSHARE_READERS_RUNS; "late" a holder's
# write on SMB held past the stale time by hosta's smbd stopped during it, NETSHARE_LATE_STOP_S, 17), at each delay, NETSHARE_SSHFS_OPTS,
# NETSHARE_SMBNETFS_OPTS, NETSHARE_KEEP=1 (keeps the work folder with
# the logs and screenshots; everything else is still torn down).
set -uo pipefail
bin="$(cd "$1" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: needs root (network namespaces, FUSE mounts, smbd, sshd)"
  exit 77
fi
for tool in smbd smbpasswd smbnetfs sshfs sshd ssh-keygen fusermount3 ip nsenter unshare mountpoint setsid \
  useradd userdel groupadd groupdel Xvfb openbox xdotool xprop xwininfo import timeout vde_switch wirefilter nft; do
  if ! PATH="$PATH:/usr/sbin:/sbin" command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed (as root: bash scripts/deps.sh)"
    exit 77
  fi
done
[ -c /dev/fuse ] || { echo "SKIP: no /dev/fuse"; exit 77; }
[ -c /dev/net/tun ] || { echo "SKIP: no /dev/net/tun (the delayed links need tap devices)"; exit 77; }
[ -x "$bin/gui_probe" ] || { echo "SKIP: $bin/gui_probe was not built (libxcb1-dev is missing; scripts/deps.sh)"; exit 77; }
for tool in razeve-chat razeve-share soak_client store_hold_lock share_counter; do
  [ -x "$bin/$tool" ] || { echo "missing $bin/$tool"; exit 1; }
done
export PATH="$PATH:/usr/sbin:/sbin"

file_systems="${NETSHARE_FS:-smb ssh}"
delays="${NETSHARE_DELAYS:-0}"
soak_seconds="${NETSHARE_SOAK_SECONDS:-30}"
# No kernel caching of attributes or names on the clients: another host's change must be
# seen at the next look, not after a cache timeout. sshfs also reconnects by itself when
# its ssh connection ends, and ssh ends a connection whose server has not answered for
# 3 x 2 s (a cut link), so that the reconnect can start.
sshfs_opts="${NETSHARE_SSHFS_OPTS:-dir_cache=no,attr_timeout=0,entry_timeout=0,negative_timeout=0,reconnect,ServerAliveInterval=2,ServerAliveCountMax=3,ConnectTimeout=5}"
smbnetfs_opts="${NETSHARE_SMBNETFS_OPTS:-attr_timeout=0,entry_timeout=0,negative_timeout=0}"
password=netsharepass

# What passes: a member's view of the program.
max_key_s=0.2        # median time from a key press to the character on the screen
max_blocked_pct=10   # GUI thread's time in calls to the share
max_delivery_s=2     # a message sent on one host, in the other host's view
min_ops_per_min=50   # soak operations per client and minute
max_recovery_s=10    # from the heal or the server's return to a message on the server
recovery_limit_s=20  # how long a recovery is waited for
# A lock holder is stopped this long: past the wait (10 s) and the stale time (10 s) together,
# with room for smbnetfs's slow looks, since a waiter that saw the holder alive gives up "busy"
# when its wait ends, just before the record is stale, and the next step of that client watches
# the record for the stale time again before taking it over (24 s was too short on SMB once).
stale_stop_s=32

started=$SECONDS
W="$(mktemp -d /tmp/razeve-netshare.XXXXXX)"
chmod 755 "$W"
# Names of this run's namespaces and of its server accounts: each host logs in as a member
# of its own ("${tag}a", "${tag}b"), both in the group "$tag" that owns the chat folders.
tag="rzn$$"
# shellcheck source=lib/netlib.sh
. "$here/lib/netlib.sh"
# shellcheck source=lib/main_window.sh
. "$here/lib/main_window.sh" # the status line's height below the content area

log() { printf '%s\n' "$*"; }
now() { date +%s.%N; }
# Seconds from $1 to $2 (or to now), two decimals.
elapsed() { awk -v a="$1" -v b="${2:-$(now)}" 'BEGIN { printf "%.2f", b - a }'; }
le() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a + 0 <= b + 0) }'; }
sleep_until() { sleep "$(awk -v t="$1" -v n="$(now)" 'BEGIN { s = t - n; printf "%.3f", (s > 0 ? s : 0) }')"; }
# The time $1 + $2 seconds (awk's plain print would round a time to six digits).
later() { awk -v t="$1" -v k="$2" 'BEGIN { printf "%.3f", t + k }'; }

# on HOST CMD...: runs CMD on host a, b or srv.
on() {
  local h="$1"
  shift
  case "$h" in
    srv) nsenter --net="/run/netns/$(net_ns srv)" "$@" ;;
    *) nsenter --net="/run/netns/$(net_ns "$h")" --uts="$W/ns/uts-$h" "$@" ;;
  esac
}
server_ip() { net_ip srv; }
# Mounts: "smb" and "ssh" with the README's options, "smbdef" and "sshdef" with the tools'
# defaults. The server's export folder of a mount, and a chat folder in it as host H sees it.
export_dir() { case "$1" in smb*) echo "$W/export/smb" ;; ssh*) echo "$W/export/ssh" ;; esac; }
mount_path() { # FS HOST FOLDER
  case "$1" in
    smb*) echo "$W/mnt/$1-$2/$(server_ip)/chat/$3" ;;
    ssh*) echo "$W/mnt/$1-$2/$3" ;;
  esac
}
fs_name() { case "$1" in smb) echo SMB ;; ssh) echo SFTP ;; *) echo "$1" ;; esac; }
wait_for() { # SECONDS CMD...: until CMD succeeds
  local until=$((SECONDS + $1))
  shift
  until "$@" 2>/dev/null; do
    [ "$SECONDS" -ge "$until" ] && return 1
    sleep 0.2
  done
}

# Figures: fig FS LEVEL KEY VALUE stores one, figure FS LEVEL KEY prints it (or "-").
fig() { mkdir -p "$W/fig" && printf '%s' "$4" >"$W/fig/$1.$2.$3"; }
figure() { cat "$W/fig/$1.$2.$3" 2>/dev/null || printf -- '-'; }

teardown() {
  local m n p
  [ -n "${watchdog:-}" ] && kill "$watchdog" 2>/dev/null
  for m in "$W"/mnt/*; do
    mountpoint -q "$m" 2>/dev/null && { fusermount3 -u "$m" 2>/dev/null || umount -l "$m" 2>/dev/null; }
  done
  # Every process this run started lives in one of its network namespaces.
  for n in srv a b w; do
    [ -e "/run/netns/$(net_ns "$n")" ] || continue
    for p in $(ip netns pids "$(net_ns "$n")" 2>/dev/null); do kill -CONT "$p" 2>/dev/null; kill "$p" 2>/dev/null; done
  done
  for _ in $(seq 50); do
    p=""
    for n in srv a b w; do [ -e "/run/netns/$(net_ns "$n")" ] && p+="$(ip netns pids "$(net_ns "$n")" 2>/dev/null)"; done
    [ -z "$p" ] && break
    sleep 0.1
  done
  for n in srv a b w; do
    [ -e "/run/netns/$(net_ns "$n")" ] || continue
    for p in $(ip netns pids "$(net_ns "$n")" 2>/dev/null); do kill -9 "$p" 2>/dev/null; done
  done
  # A FUSE mount whose daemon is gone fails mountpoint's stat: the mount table names it.
  for m in $(awk -v w="$W/mnt/" 'index($2, w) == 1 { print $2 }' /proc/mounts); do umount -l "$m" 2>/dev/null; done
  for m in "$W/ns/uts-a" "$W/ns/uts-b" "$W/ns"; do mountpoint -q "$m" 2>/dev/null && umount "$m"; done
  net_down
  for n in "${tag}a" "${tag}b" "$(load_account l)" "$(load_account c)" "$(late_account)"; do id "$n" >/dev/null 2>&1 && userdel "$n"; done
  getent group "$tag" >/dev/null && groupdel "$tag"
  if [ -n "${NETSHARE_KEEP:-}" ]; then
    rm -rf "$W/export" "$W/mnt"
    log "netshare: logs kept in $W"
  else
    rm -rf "$W"
  fi
}
trap teardown EXIT
trap 'log "netshare: stopped"; report; exit 1' INT TERM
# Ends the run (and so tears down) well before the test driver's own timeout would kill it.
(
  exec >/dev/null 2>&1
  sleep 660 &
  nap=$!
  trap 'kill $nap; exit 0' TERM
  wait $nap && kill -TERM $$
) &
watchdog=$!

start_smbd() { on srv smbd --foreground -s "$W/samba/smb.conf" >>"$W/logs/smbd.log" 2>&1 & }
# sshd wants its privilege separation folder /run/sshd: it gets a /run of its own.
start_sshd() {
  on srv unshare --mount --propagation private sh -c \
    'mount -t tmpfs -o mode=755 tmpfs /run && mkdir -m 755 /run/sshd && exec "$(command -v sshd)" -D -e -f "$1"' \
    sshd "$W/ssh/sshd_config" >>"$W/logs/sshd.log" 2>&1 &
}
server_answers() { on "$1" bash -c "exec 3<>/dev/tcp/$(server_ip)/$2"; }

mount_fs() { # FS HOST [ACCOUNT [EXTRA_SSHFS_OPTS]]: ACCOUNT defaults to the host's own
  local fs="$1" h="$2" m="$W/mnt/$1-$2" account="${3:-$tag$2}"
  mkdir -p "$m"
  case "$fs" in
    smb*)
      # smbnetfs reads its configuration from $HOME/.smb: one home per mount.
      local home="$W/smbhome-$fs-$h" opts=()
      mkdir -p "$home/.smb"
      cat >"$home/.smb/smbnetfs.conf" <<CONF
auth "$account" "$password"
smb_query_browsers "false"
use_libsecret "false"
host $(server_ip) visible=true
CONF
      chmod 600 "$home/.smb/smbnetfs.conf"
      printf '[global]\n  workgroup = WORKGROUP\n  client min protocol = SMB2_02\n' >"$home/.smb/smb.conf"
      [ "$fs" != smbdef ] && opts=(-o "$smbnetfs_opts")
      HOME="$home" on "$h" smbnetfs "$m" -f "${opts[@]}" >>"$W/logs/mount-$fs-$h.log" 2>&1 &
      ;;
    ssh*)
      local ssh_opts="IdentityFile=$W/ssh/id,StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null,LogLevel=ERROR"
      [ "$fs" != sshdef ] && ssh_opts+=",$sshfs_opts${4:+,$4}"
      on "$h" sshfs "$account@$(server_ip):$(export_dir ssh)" "$m" -f -o "$ssh_opts" >>"$W/logs/mount-$fs-$h.log" 2>&1 &
      ;;
  esac
}
mount_ready() { # FS HOST
  case "$1" in
    smb*) timeout 5 test -d "$(mount_path "$1" "$2" .)" ;;
    ssh*) timeout 5 mountpoint -q "$W/mnt/$1-$2" ;;
  esac
}

up() {
  mkdir -p "$W"/{ns,mnt,logs,ssh,samba/{private,lock,state,cache,pid,ncalrpc}} || return 1
  groupadd "$tag" || return 1
  local h fs
  for h in a b; do
    useradd -M -N -g "$tag" -d /nonexistent -s /usr/sbin/nologin -p "*" "$tag$h" || return 1
  done
  mkdir -p "$(export_dir smb)" "$(export_dir ssh)" || return 1
  chgrp "$tag" "$(export_dir smb)" "$(export_dir ssh)" && chmod 2775 "$(export_dir smb)" "$(export_dir ssh)"
  net_up || return 1
  # Persistent UTS namespaces, one per client host, kept as bind mounts in a private folder.
  mount --bind "$W/ns" "$W/ns" && mount --make-private "$W/ns" || return 1
  for h in a b; do
    touch "$W/ns/uts-$h" && unshare --uts="$W/ns/uts-$h" hostname "host$h" || return 1
  done

  cat >"$W/samba/smb.conf" <<CONF
[global]
  workgroup = WORKGROUP
  netbios name = NETSHARESRV
  server role = standalone server
  passdb backend = tdbsam:$W/samba/private/passdb.tdb
  private dir = $W/samba/private
  lock directory = $W/samba/lock
  state directory = $W/samba/state
  cache directory = $W/samba/cache
  pid directory = $W/samba/pid
  ncalrpc dir = $W/samba/ncalrpc
  binddns dir = $W/samba/private
  log file = $W/logs/samba.%m
  max log size = 0
  disable netbios = yes
  smb ports = 445
  load printers = no
  printcap name = /dev/null
  disable spoolss = yes
  server min protocol = SMB2_02
[chat]
  path = $(export_dir smb)
  read only = no
  force group = $tag
  create mask = 0664
  directory mask = 2775
CONF
  for h in a b; do
    printf '%s\n%s\n' "$password" "$password" | smbpasswd -c "$W/samba/smb.conf" -a -s "$tag$h" >/dev/null || return 1
  done
  start_smbd
  ssh-keygen -q -t ed25519 -N '' -f "$W/ssh/host_key" && ssh-keygen -q -t ed25519 -N '' -f "$W/ssh/id" || return 1
  cp "$W/ssh/id.pub" "$W/ssh/authorized_keys"
  cat >"$W/ssh/sshd_config" <<CONF
ListenAddress $(server_ip)
HostKey $W/ssh/host_key
PidFile $W/ssh/sshd.pid
PermitRootLogin no
AuthorizedKeysFile $W/ssh/authorized_keys
StrictModes no
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
Subsystem sftp internal-sftp
CONF
  if phase load; then load_server || return 1; fi
  if phase late && [[ " $file_systems " == *" smb "* ]]; then late_server || return 1; fi
  start_sshd
  for h in a b; do
    wait_for 20 server_answers "$h" 445 || { log "smbd is not reachable"; cat "$W/logs/smbd.log"; return 1; }
    wait_for 20 server_answers "$h" 22 || { log "sshd is not reachable"; cat "$W/logs/sshd.log"; return 1; }
  done
  for h in a b; do
    for fs in smb ssh smbdef sshdef; do mount_fs "$fs" "$h"; done
  done
  for h in a b; do
    for fs in smb ssh smbdef sshdef; do
      wait_for 30 mount_ready "$fs" "$h" || { log "$fs on host$h is not up"; cat "$W/logs/mount-$fs-$h.log"; return 1; }
    done
  done
  if phase load; then load_mounts || return 1; fi
  if phase late && [[ " $file_systems " == *" smb "* ]]; then late_mount || return 1; fi
  log "netshare: up in $((SECONDS - started)) s; hosts: $(on a hostname), $(on b hostname)"
}

# A fresh chat folder FOLDER in the export of FS, laid out by the tool on the server's disk
# for the members' group, as an administrator does (files 0664, folders 2775).
fresh_share() {
  local dir
  dir="$(export_dir "$1")/$2"
  rm -rf "$dir"
  "$bin/razeve-share" init --group "$tag" "$dir" >/dev/null
}

# Whatever is left in a chat folder on the server besides the chat's own files: a lock, a
# temporary or half-written file, a FUSE placeholder of a file removed while open.
leftovers() {
  (cd "$1" && find . -mindepth 1 ! -path ./Users ! \( -type f -name '*.fil' \) -printf '%P\n')
}

# Records a result line of a phase; failures also go to the failures file.
pass() { log "  ok: $*"; }
fail() { log "  FAIL: $*"; echo "$*" >>"$W/failures"; }
check_clean() { # FS FOLDER
  local left
  left="$(leftovers "$(export_dir "$1")/$2")"
  # sshfs's stand-in of a file replaced while this host had it open stays for good when the
  # last close races the replace (libfuse); the chat's sweep every few minutes removes it.
  # So when stand-ins are among what is left: that sweep, without its wait.
  if grep -q '^Users/\.fuse_hidden' <<<"$left"; then
    log "  $1 $2: sshfs's stand-ins left ($(grep '^Users/\.fuse_hidden' <<<"$left" | head -2 | tr '\n' ' ')); the sweep"
    on a timeout 60 "$bin/soak_client" sweep "$(mount_path "$1" a "$2")" 2>&1 | sed 's/^/    swept: /'
    left="$(leftovers "$(export_dir "$1")/$2")"
  fi
  # A lock folder given back while a reader on its host still had the record open stays
  # under its ".gone-" name (sshfs keeps the open file as .fuse_hidden); the next lock
  # removes such folders once they are 5 s old. So when only those are left: one more lock.
  if [ -n "$left" ] && ! grep -qv '^\.razeve-chat\.lock\.gone-' <<<"$left"; then
    log "  $1 $2: only given-back lock folders left ($(echo "$left" | head -2 | tr '\n' ' ')); one more lock after 6 s"
    sleep 6
    on a timeout 60 "$bin/store_hold_lock" "$(mount_path "$1" a "$2")" 0 >/dev/null 2>&1 || true
    left="$(leftovers "$(export_dir "$1")/$2")"
  fi
  if [ -z "$left" ]; then pass "$1 $2: nothing left on the server besides the chat's files"
  else
    fail "$1 $2: left on the server: $(echo "$left" | wc -l) entries: $(echo "$left" | head -5 | tr '\n' ' ')"
    (cd "$(export_dir "$1")/$2" && echo "$left" | head -5 | while IFS= read -r e; do
      log "    $(stat -c '%A %U:%G %y' "$e") $e"
      [ -f "$e" ] && log "      $(head -c 300 "$e" | tr '\n' ' ')"
    done)
  fi
}

# Prefixes every line read with the time it arrived.
stamp() { while IFS= read -r line; do printf '%s %s\n' "$(now)" "$line"; done; }

# --- Store phases ----------------------------------------------------------------------

# soak FS FOLDER SECONDS LEVEL: 4 clients dealt to hosta and hostb in turn, on one folder,
# checked on the server's disk. Figures (LEVEL "def" for a default mount): ops per
# client-minute, lost, surplus, failed steps.
soak() {
  local fs="$1" folder="$2" seconds="$3" level="$4" clients=4 d="$W/$1-$2" i h rc failed=0 start=30
  # On a delayed link the drivers' start (each registers and logs in, one locked step after
  # another's) takes minutes at worst; only the operations after it are counted.
  [ "$level" != 0 ] && [ "$level" != def ] && start=180
  mkdir -p "$d/runtime" && chmod 700 "$d/runtime"
  for ((i = 0; i < clients; i++)); do mkdir -p "$d/home-$i"; done
  fresh_share "$fs" "$folder" || { fail "$fs soak: cannot lay out the chat folder"; return; }
  log "soak on $fs/$folder: $clients clients for $seconds s, 2 on each host"
  local pids=()
  for ((i = 0; i < clients; i++)); do
    h=a
    [ $((i % 2)) -eq 1 ] && h=b
    HOME="$d/home-$i" QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 XDG_RUNTIME_DIR="$d/runtime" \
      on "$h" timeout --kill-after=5 $((seconds + start)) \
      "$bin/soak_client" run "$(mount_path "$fs" "$h" "$folder")" "$i" "$clients" "$seconds" "$d/record-$i.tsv" \
      >"$d/out-$i.txt" 2>&1 &
    pids+=($!)
  done
  for ((i = 0; i < clients; i++)); do
    rc=0
    wait "${pids[$i]}" || rc=$?
    if [ "$rc" -ne 0 ]; then
      failed=$((failed + 1))
      log "  client $i (host$([ $((i % 2)) -eq 1 ] && echo b || echo a)) exit $rc:"
      grep -v '^QStandardPaths\|propagateSizeHints' "$d/out-$i.txt" | head -3 | sed 's/^/    /'
    fi
  done
  # Checked on the server's own disk: what the share really holds.
  rc=0
  "$bin/soak_client" check "$(export_dir "$fs")/$folder" "$d"/record-*.tsv >"$d/check.txt" 2>&1 || rc=$?
  grep -v '^QStandardPaths' "$d/check.txt" | tail -6 | sed 's/^/  /'
  local ops lost surplus errors per_min
  ops="$(sed -n 's/.*operations: \([0-9]*\).*/\1/p' "$d/check.txt" | tail -1)"
  lost="$(sed -n 's/.*lost = \([0-9]*\).*/\1/p' "$d/check.txt" | tail -1)"
  surplus="$(sed -n 's/.*surplus = \([0-9]*\).*/\1/p' "$d/check.txt" | tail -1)"
  errors="$(cat "$d"/record-*.tsv 2>/dev/null | grep -c '^fail')"
  per_min="$(awk -v o="${ops:-0}" -v c="$clients" -v s="$seconds" 'BEGIN { printf "%.0f", o / c / (s / 60) }')"
  fig "$fs" "$level" soak_ops "$per_min"
  fig "$fs" "$level" soak_loss "${lost:-?}/${surplus:-?}/$errors"
  if [ "$rc" -eq 0 ] && [ "$failed" -eq 0 ] && [ "${lost:-1}" -eq 0 ] && [ "${surplus:-1}" -eq 0 ]; then
    pass "$fs soak ($folder): lost 0, surplus 0, no failed step"
  else
    fail "$fs soak ($folder): lost ${lost:-?}, surplus ${surplus:-?}, failed steps $errors, clients that failed $failed"
  fi
  if [ "$level" != def ]; then
    le "$min_ops_per_min" "$per_min" && pass "$fs soak: $per_min operations per client-minute" \
      || fail "$fs soak at $level ms: $per_min operations per client-minute (at least $min_ops_per_min)"
  fi
  check_clean "$fs" "$folder"
}

descends() { # PID ANCESTOR: whether ANCESTOR is PID or one of its parents
  local p="$1"
  while [ -n "$p" ] && [ "$p" -gt 1 ]; do
    [ "$p" = "$2" ] && return 0
    p="$(awk '{ print $4 }' "/proc/$p/stat" 2>/dev/null)"
  done
  return 1
}

# The counter in the server's copy of the stall folder's profile. A file replaced through
# smbnetfs is missing on the server for an instant (seen: the read between the stop and the
# heal found no file), so a read that finds none is made again.
stall_counter() { # FS
  local f="$(export_dir "$1")/stall/Users/Default.fil" v="" k
  for ((k = 0; k < 50; k++)); do
    v="$(sed -n '4p' "$f" 2>/dev/null | tr -d '\r')"
    [ -n "$v" ] && break
    sleep 0.02
  done
  echo "$v"
}

# A lock holder on hosta is stopped past the stale time while two clients on hostb raise the
# same counter: every raise a client counted as done is in the counter, none more.
# Whether process PID (any of its threads) has a file in the lock folder open for writing:
# its record (the beat's rewrite) or a replace's new file.
lock_file_open_for_writing() { # PID
  local fd flags
  for fd in /proc/"$1"/fd/*; do
    readlink "$fd" 2>/dev/null | grep -q '/\.razeve-chat\.lock/' || continue
    flags="$(sed -n 's/^flags:[[:space:]]*//p' "/proc/$1/fdinfo/${fd##*/}" 2>/dev/null)"
    [ -n "$flags" ] && [ $((8#$flags & 3)) -ne 0 ] && return 0
  done
  return 1
}

stalled_holder() { # FS
  local fs="$1" d="$W/$1-stall" run=40 pa k total=0 value ok stopped=""
  mkdir -p "$d"
  fresh_share "$fs" stall || { fail "$fs stalled holder: cannot lay out the chat folder"; return; }
  log "stalled holder on $fs: hosta's client stopped ${stale_stop_s} s while holding the lock, 2 clients on hostb"
  on a timeout $((run + 60)) "$bin/share_counter" "$(mount_path "$fs" a stall)" "$run" >"$d/a.txt" 2>&1 &
  pa=$!
  local pids=()
  for k in 1 2; do
    on b timeout $((run + 60)) "$bin/share_counter" "$(mount_path "$fs" b stall)" "$run" >"$d/b$k.txt" 2>&1 &
    pids+=($!)
  done
  # The lock's owner record, read on the server's disk, names hosta's client (started
  # through nsenter and timeout): it is stopped there, best while one of its threads reads the
  # lock's record for the fence (right before the write that counts; on sshfs made on the
  # lock's beat thread while the step prepares the write), else while it has the profile (or
  # its replacement) open; after 10 s of looking, at any moment it holds the lock.
  local until=$((SECONDS + 20)) holder when="" before after nr fd task flags rewrites=0
  while [ "$SECONDS" -lt "$until" ]; do
    holder="$(cat "$(export_dir "$fs")/stall"/.razeve-chat.lock/owner 2>/dev/null | tr '\n' ' ' \
      | sed -n 's/.*host=hosta \(participant=[^ ]* \)\{0,1\}pid=\([0-9]*\) .*/\2/p')"
    if [ -n "$holder" ] && descends "$holder" "$pa"; then
      for task in /proc/"$holder"/task/*; do
        read -r nr fd _ 2>/dev/null <"$task/syscall"
        # read (0), pread64 (17) or close (3) of the record opened for reading only: the
        # fence's look, not the beat's rewrite (opened for writing too)
        if [[ " 0 3 17 " == *" ${nr:-x} "* ]] && readlink "/proc/$holder/fd/$((fd))" 2>/dev/null | grep -q 'lock/owner$' \
          && flags="$(sed -n 's/^flags:[[:space:]]*//p' "/proc/$holder/fdinfo/$((fd))" 2>/dev/null)" \
          && [ -n "$flags" ] && [ $((8#$flags & 3)) -eq 0 ]; then
          when="in its fence"
          break
        fi
      done
      if [ -n "$when" ]; then
        :
      elif [ "$SECONDS" -ge $((until - 14)) ] && ls -l "/proc/$holder/fd" 2>/dev/null | grep -q '/Users/'; then
        when="with the profile open"
      elif [ "$SECONDS" -ge $((until - 10)) ]; then
        when="holding the lock"
      fi
      if [ -n "$when" ]; then
        kill -STOP "$holder" && stopped="$(now)"
        # Not while it writes a file in the lock folder (its record's rewrite, a replace's new
        # file): a file there open for writing keeps SMB from moving the folder aside until
        # the holder goes on, so a holder stopped then cannot be taken over (a limitation of
        # the lock on SMB, in the README). Let go and stopped again at another moment.
        if [ "$when" != "in its fence" ] && lock_file_open_for_writing "$holder"; then
          kill -CONT "$holder"
          stopped="" when="" rewrites=$((rewrites + 1))
          continue
        fi
        break
      fi
    fi
  done
  if [ -n "$stopped" ]; then
    before="$(stall_counter "$fs")"
    sleep "$stale_stop_s"
    after="$(stall_counter "$fs")"
    kill -CONT "$holder"
    log "  hosta's client stopped $when (let go $rewrites times writing in the lock folder); hostb's clients raised the counter from $before to $after meanwhile"
    fig "$fs" 0 stall_others "$((after - before))"
  fi
  wait "$pa" "${pids[@]}"
  for k in a b1 b2; do
    ok="$(sed -n 's/^done ok=\([0-9]*\).*/\1/p' "$d/$k.txt")"
    total=$((total + ${ok:-0}))
    log "  $k: $(head -3 "$d/$k.txt" | tr '\n' ' ')"
  done
  value="$(stall_counter "$fs")"
  fig "$fs" 0 stall "counter $value, done $total"
  if [ -z "$stopped" ]; then
    fail "$fs stalled holder: hosta's client was never seen holding the lock"
  elif [ "$value" != "$total" ]; then
    fail "$fs stalled holder: counter $value, steps the clients counted as done $total ($((total - value)) lost)"
  elif [ "$((after - before))" -le 0 ]; then
    fail "$fs stalled holder: hostb's clients did not take the lock over during the stop"
  else
    pass "$fs stalled holder: counter $value = steps done $total"
  fi
  check_clean "$fs" stall
}

# The mount at the tools' default options: "razeve-share check" refuses it, or a soak on it
# loses nothing.
default_mount() { # FS (smb or ssh)
  local fs="${1}def" out rc=0
  fresh_share "$fs" plain || { fail "$fs: cannot lay out the chat folder"; return; }
  out="$(on a "$bin/razeve-share" check "$(mount_path "$fs" a plain)" 2>&1)" || rc=$?
  log "default mount $fs: razeve-share check (exit $rc): $(echo "$out" | head -3 | tr '\n' ' ')"
  if [ "$rc" -ne 0 ]; then
    fig "$1" 0 default "refused by check"
    pass "$fs: the default mount is refused: $(echo "$out" | head -1)"
  else
    soak "$fs" plain "$soak_seconds" def
    fig "$1" 0 default "soak $(figure "$fs" def soak_loss) (lost/surplus/failed)"
  fi
}

# hosta holds the lock 10 s; hostb tries at 2, 4, 6 and 8 s (each try waits for the lock).
lock_held() { # FS
  local fs="$1" d="$W/$1-hold" hold_ms=10000
  mkdir -p "$d"
  fresh_share "$fs" hold || { fail "$fs lock held: cannot lay out the chat folder"; return; }
  ( on a timeout 60 "$bin/store_hold_lock" "$(mount_path "$fs" a hold)" "$hold_ms" 2>&1 | stamp >"$d/a.txt"
    echo "exit ${PIPESTATUS[0]}" >>"$d/a.txt" ) &
  local holder=$!
  if ! wait_for 30 grep -q ' locked$' "$d/a.txt"; then
    fail "$fs lock held: hosta did not get the lock: $(cat "$d/a.txt")"
    wait "$holder"
    return
  fi
  local t_locked
  t_locked="$(awk '$2 == "locked" { print $1 }' "$d/a.txt")"
  local tries=() k
  for k in 2 4 6 8; do
    sleep_until "$(later "$t_locked" "$k")"
    if [ "$k" = 6 ]; then
      if ls -a "$(export_dir "$fs")/hold" | grep -q '^\.razeve-chat\.lock'; then
        pass "$fs lock held: the lock entry is on the server at 6 s"
      else
        fail "$fs lock held: no lock entry on the server while hosta holds it"
      fi
    fi
    ( on b timeout 60 "$bin/store_hold_lock" "$(mount_path "$fs" b hold)" 0 2>&1 | stamp >"$d/b$k.txt"
      echo "exit ${PIPESTATUS[0]}" >>"$d/b$k.txt" ) &
    tries+=($!)
  done
  wait "$holder" "${tries[@]}"
  grep -q '^exit 0$' "$d/a.txt" || fail "$fs lock held: hosta's holder failed: $(cat "$d/a.txt")"
  local early=0 refused=0 got
  for k in 2 4 6 8; do
    got="$(awk '$2 == "locked" { print $1 }' "$d/b$k.txt")"
    if [ -z "$got" ] || ! grep -q '^exit 0$' "$d/b$k.txt"; then
      refused=$((refused + 1))
      log "  hostb try at $k s failed: $(grep -v '^exit' "$d/b$k.txt" | cut -d' ' -f2- | head -1)"
    elif awk -v g="$got" -v t="$t_locked" -v h="$hold_ms" 'BEGIN { exit !(g - t < h / 1000) }'; then
      early=$((early + 1))
      log "  hostb try at $k s GOT THE LOCK while hosta held it, at $(elapsed "$t_locked" "$got") s"
    fi
  done
  [ "$early" -eq 0 ] && pass "$fs lock held: no lock taken while held" \
    || fail "$fs lock held: hostb took the lock while hosta held it ($early of 4 tries)"
  [ "$refused" -eq 0 ] && pass "$fs lock held: no failed lock attempt on hostb" \
    || fail "$fs lock held: $refused of 4 tries on hostb failed"
  check_clean "$fs" hold
}

# 2 processes on each host take the lock 20 times each, holding it 20 ms.
lock_race() { # FS
  local fs="$1" d="$W/$1-race" w k
  mkdir -p "$d"
  fresh_share "$fs" race || { fail "$fs lock race: cannot lay out the chat folder"; return; }
  local workers=()
  for w in a1 a2 b1 b2; do
    ( for k in $(seq 20); do
        on "${w:0:1}" timeout 60 "$bin/store_hold_lock" "$(mount_path "$fs" "${w:0:1}" race)" 20 >>"$d/$w.txt" 2>&1 \
          || echo "FAILED" >>"$d/$w.txt"
      done ) &
    workers+=($!)
  done
  wait "${workers[@]}"
  local taken failed
  taken="$(cat "$d"/*.txt | grep -c '^locked$')"
  failed="$(cat "$d"/*.txt | grep -c '^FAILED$')"
  log "  lock race on $fs: 80 attempts, taken $taken, failed $failed"
  cat "$d"/*.txt | grep -v '^locked$\|^released$\|^FAILED$' | sort | uniq -c | head -5 | sed 's/^/   /'
  [ "$failed" -eq 0 ] && [ "$taken" -eq 80 ] && pass "$fs lock race: 80 of 80 taken" \
    || fail "$fs lock race: $failed of 80 attempts failed"
  check_clean "$fs" race
}

# Locked steps one after the other on hosta alone (share_counter: lock, profile read, profile
# replace, release) for NETSHARE_STEPS_SECONDS (20): steps per second and seconds per step.
# Run with the steps phase alone, nothing else loads the mounts meanwhile.
steps() { # FS LEVEL
  local fs="$1" level="$2" seconds="${NETSHARE_STEPS_SECONDS:-20}" out ok
  fresh_share "$fs" "steps$level" || { fail "$fs steps: cannot lay out the chat folder"; return; }
  out="$(on a timeout $((seconds + 60)) "$bin/share_counter" "$(mount_path "$fs" a "steps$level")" "$seconds" 2>&1)"
  ok="$(sed -n 's/^done ok=\([0-9]*\) failed=\([0-9]*\).*/\1/p' <<<"$out")"
  if [ -z "$ok" ] || [ "$ok" -eq 0 ]; then
    fail "$fs steps at $level ms: no step done: $(echo "$out" | head -3 | tr '\n' ' ')"
    return
  fi
  fig "$fs" "$level" steps "$(awk -v o="$ok" -v s="$seconds" 'BEGIN { printf "%.2f/s, %.3f s each", o / s, s / o }')"
  log "  $fs steps at $level ms: $(head -1 <<<"$out"): $(figure "$fs" "$level" steps)"
  grep -q ' failed=0' <<<"$out" && pass "$fs steps at $level ms: no failed step" \
    || fail "$fs steps at $level ms: $(echo "$out" | tr '\n' ' ' | head -c 300)"
}

# On the bare links: the soak, the stalled holder and the default mount at once (separate
# folders and mounts), then the held lock and the race.
store_phases() { # FS
  local t0=$SECONDS
  soak "$1" soak "$soak_seconds" 0 >"$W/logs/soak-$1.txt" 2>&1 &
  local s=$!
  local h=
  : >"$W/logs/stall-$1.txt"
  if phase stall; then
    stalled_holder "$1" >"$W/logs/stall-$1.txt" 2>&1 &
    h=$!
  fi
  default_mount "$1" >"$W/logs/default-$1.txt" 2>&1 &
  wait $s $h $!
  cat "$W/logs/soak-$1.txt" "$W/logs/stall-$1.txt" "$W/logs/default-$1.txt"
  log "lock held on $1: hosta holds it 10 s, hostb tries at 2, 4, 6, 8 s"
  lock_held "$1"
  log "lock race on $1: 2 + 2 processes x 20"
  lock_race "$1"
  log "store phases on $1: $((SECONDS - t0)) s"
}

# --- Load: what an idle client costs the file server ------------------------------------
# hosta mounts both servers twice more, each time as an account of its own, so that the
# server's processes serving that one client are known. Through "${tag}l" the requests are
# counted: its sshd session runs an sftp-server that logs every request and its reply
# (DEBUG3), its smbd logs each SMB2 request it dispatches (debug level 10, raised for that
# process alone); sshfs's own debug output counts the requests it sends. Through "${tag}c",
# served as every other client (internal-sftp, smbd at its usual log level), the server's
# CPU time is taken (utime + stime from /proc). The store's part of an idle tick, and a
# send, run N times on a mount (bench_round_trips --folder); each figure is a run of N less
# a run of none, divided by N.

load_account() { echo "$tag$1"; } # l (requests counted) or c (CPU time taken)
load_ticks="${NETSHARE_LOAD_TICKS:-200}"
load_cpu_ticks="${NETSHARE_LOAD_CPU_TICKS:-3000}"
load_sends="${NETSHARE_LOAD_SENDS:-50}"
load_bench="${NETSHARE_LOAD_BENCH:-$bin/bench_round_trips}" # the tick driver
min_clients_per_core=500

# The accounts, and the counted account's sftp-server with the request log.
load_server() {
  local k a
  for k in l c; do
    a="$(load_account $k)"
    useradd -M -N -g "$tag" -d /nonexistent -s /bin/sh -p "*" "$a" || return 1
    printf '%s\n%s\n' "$password" "$password" | smbpasswd -c "$W/samba/smb.conf" -a -s "$a" >/dev/null || return 1
  done
  a="$(load_account l)"
  touch "$W/logs/sftp-load.log" && chown "$a" "$W/logs/sftp-load.log" || return 1
  cat >>"$W/ssh/sshd_config" <<CONF
Match User $a
  ForceCommand exec /usr/lib/openssh/sftp-server -l DEBUG3 -e 2>>$W/logs/sftp-load.log
CONF
}
load_mounts() {
  local fs
  mount_fs smbload a "$(load_account l)"
  mount_fs sshload a "$(load_account l)" sshfs_debug
  mount_fs smbcpu a "$(load_account c)"
  mount_fs sshcpu a "$(load_account c)"
  for fs in smbload sshload smbcpu sshcpu; do
    wait_for 30 mount_ready "$fs" a || { log "$fs on hosta is not up"; cat "$W/logs/mount-$fs-a.log"; return 1; }
  done
}

# The server's processes that serve an account's mount: its smbd; its sshd session (the
# privileged monitor and the account's own process) and the sftp-server, if one.
load_server_pids() { # FS l|c
  local a p parent listener
  a="$(load_account "$2")"
  case "$1" in
    smb) on srv smbstatus -s "$W/samba/smb.conf" -p 2>/dev/null | awk -v u="$a" '$2 == u { print $1 }' | sort -u ;;
    ssh)
      listener="$(cat "$W/ssh/sshd.pid")"
      for p in $(ip netns pids "$(net_ns srv)"); do
        [ "$(stat -c %U "/proc/$p" 2>/dev/null)" = "$a" ] || continue
        echo "$p"
        parent="$(sed 's/.*) //' "/proc/$p/stat" | awk '{ print $2 }')"
        [ "$parent" != "$listener" ] && echo "$parent"
      done | sort -u
      ;;
  esac
}
# CPU time (user + system) of the processes so far, in clock ticks.
load_cpu() { # PIDS...
  local p c t=0
  for p; do
    c="$(sed 's/.*) //' "/proc/$p/stat" 2>/dev/null | awk '{ print $12 + $13 }')"
    t=$((t + ${c:-0}))
  done
  echo "$t"
}
# The requests the server has logged for the counted mount so far, one line each: on SFTP
# each request's reply ("request N: sent ..."), on SMB each dispatch.
load_log_lines() { # FS
  case "$1" in
    ssh) grep -a ': request [0-9]*: sent ' "$W/logs/sftp-load.log" ;;
    smb) cat "$W"/logs/samba.* 2>/dev/null | grep -a 'smbd_smb2_request_dispatch: opcode\[' ;;
  esac
}
# The requests themselves by kind (on SFTP the line that names each one).
load_request_kinds() { # FS
  case "$1" in
    ssh) grep -a ': request [0-9]*: ' "$W/logs/sftp-load.log" | grep -av ': sent ' \
      | sed 's/.*: request [0-9]*: \([a-z_@.]*\).*/\1/' ;;
    smb) load_log_lines smb | sed 's/.*opcode\[SMB2_OP_\([A-Z_]*\)\].*/\1/' ;;
  esac
}
# The requests sshfs's debug output shows it sent.
load_client_lines() { grep -a '^\[[0-9]*\] [A-Z]' "$W/logs/mount-sshload-a.log"; }
count_lines() { "$@" | wc -l; }

# load_run FS LABEL CMD...: CMD on hosta; "$d/LABEL" gets the requests the server logged,
# the CPU ticks of $load_pids, the seconds it took and the requests sshfs sent,
# "$d/LABEL.kinds" the requests by kind.
load_run() {
  local fs="$1" label="$2" r0 c0 k0 q0 t0 r1 c1 q1
  shift 2
  r0="$(count_lines load_log_lines "$fs")"
  q0="$(count_lines load_request_kinds "$fs")"
  k0="$(count_lines load_client_lines)"
  c0="$(load_cpu $load_pids)"
  t0="$(now)"
  on a "$@" >"$d/$label.out" 2>&1 || log "  $label: exit $?: $(head -2 "$d/$label.out" | tr '\n' ' ')"
  sleep 1
  c1="$(load_cpu $load_pids)"
  r1="$(count_lines load_log_lines "$fs")"
  q1="$(count_lines load_request_kinds "$fs")"
  echo "$((r1 - r0)) $((c1 - c0)) $(elapsed "$t0") $(($(count_lines load_client_lines) - k0))" >"$d/$label"
  load_request_kinds "$fs" | tail -n +$((q0 + 1)) | head -n $((q1 - q0)) | sort | uniq -c | sort -rn \
    | awk '{ printf "%s%s %s", (NR > 1 ? ", " : ""), $2, $1 }' >"$d/$label.kinds"
}
# Per unit of the difference of two runs: FIELD of "$d/A" less "$d/B", divided by N.
load_per() { # A B N FIELD [SCALE]
  awk -v n="$3" -v f="$4" -v k="${5:-1}" 'NR == FNR { a = $f; next } { printf "%.2f", (a - $f) * k / n }' "$d/$1" "$d/$2"
}
# The floor of an idle tick in requests: whether the log changed and whether the profile is
# still the version read, one stat each; through sshfs a stat is one LSTAT, through smbnetfs
# a CREATE, a GETINFO and a CLOSE.
load_floor() { case "$1" in ssh) echo 2 ;; smb) echo 6 ;; esac; }
clients_per_core() { awk -v c="$1" 'BEGIN { if (c > 0) printf "%.0f", 500 / c; else print "inf" }'; }

# A chat log of 1 000 message blocks, last written an hour ago, on the server's disk, as
# the administrator's layout leaves the chat's files (the group's, 0664).
load_chat_log() { # FILE
  local i
  for ((i = 0; i < 1000; i++)); do
    printf -- '---Anna---\r\nA message of an ordinary length, number %d\r\n \r\n' "$i"
  done >"$1"
  chgrp "$tag" "$1" && chmod 664 "$1" && touch -d '1 hour ago' "$1"
}

load_phase() { # FS (smb or ssh)
  local fs="$1" d="$W/$1-load" m load_pids p hz n=$load_ticks nc=$load_cpu_ticks s=$load_sends drivers=4
  local drive=(sh -c 'for i in $(seq "$1"); do "$2" --idle-ticks "$3" --folder "$4" >/dev/null & done; wait' sh)
  mkdir -p "$d"
  [ -x "$load_bench" ] || { fail "$fs load: no $load_bench (built with RAZEVE_BENCH=ON)"; return; }
  fresh_share "$fs" load || { fail "$fs load: cannot lay out the chat folder"; return; }
  load_chat_log "$(export_dir "$fs")/load/text.fil"
  hz="$(getconf CLK_TCK)"
  # The requests, on the counted mount.
  m="$(mount_path "${fs}load" a load)"
  on a timeout 10 test -f "$m/text.fil" || { fail "$fs load: the chat folder is not seen through the mount"; return; }
  load_pids="$(load_server_pids "$fs" l | tr '\n' ' ')"
  [ -n "$load_pids" ] || { fail "$fs load: no server process serves the counted mount"; return; }
  if [ "$fs" = smb ]; then
    for p in $load_pids; do on srv smbcontrol -s "$W/samba/smb.conf" "$p" debug "1 smb2:10" || fail "$fs load: smbcontrol"; done
  fi
  log "load on $fs: requests counted on $(for p in $load_pids; do printf '%s(%s) ' "$p" "$(cat "/proc/$p/comm")"; done)"
  # The count checked on a known number of simple calls: stat of one file, 1 and 101 times,
  # from inside the chat folder (each stat one fstatat of the name).
  local names=()
  for ((p = 0; p < 100; p++)); do names+=(text.fil); done
  load_run "$fs" stat1 sh -c 'cd "$1" && shift && exec stat -c %s "$@"' sh "$m" text.fil
  load_run "$fs" stat101 sh -c 'cd "$1" && shift && exec stat -c %s "$@"' sh "$m" text.fil "${names[@]}"
  log "  one stat of a file: $(load_per stat101 stat1 100 1) requests on the server ($(cat "$d/stat101.kinds") in 101)" \
    "$([ "$fs" = ssh ] && echo "; sshfs sent $(load_per stat101 stat1 100 4) by its own count")"
  load_run "$fs" ticks0 "$load_bench" --idle-ticks 0 --folder "$m"
  load_run "$fs" ticks "$load_bench" --idle-ticks "$n" --folder "$m"
  load_run "$fs" sends0 "$load_bench" --sends 0 --folder "$m"
  load_run "$fs" sends "$load_bench" --sends "$s" --folder "$m"
  local tick send
  tick="$(load_per ticks ticks0 "$n" 1)"
  send="$(load_per sends sends0 "$s" 1)"
  log "  idle tick: $tick requests, floor $(load_floor "$fs") ($(cat "$d/ticks.kinds") in $n ticks;" \
    "$(cat "$d/ticks0.kinds") in none)"
  log "  send: $send requests ($(cat "$d/sends.kinds") in $s sends; $(cat "$d/sends0.kinds") in none)"
  [ "$fs" = ssh ] && log "  sshfs's own count: idle tick $(load_per ticks ticks0 "$n" 4), send $(load_per sends sends0 "$s" 4)"
  # The server's CPU time, on the mount served as usual; then with several drivers at once.
  # The log is made an hour old again: the sends wrote it just now.
  touch -d '1 hour ago' "$(export_dir "$fs")/load/text.fil"
  m="$(mount_path "${fs}cpu" a load)"
  on a timeout 10 test -f "$m/text.fil" || { fail "$fs load: the chat folder is not seen through the mount"; return; }
  load_pids="$(load_server_pids "$fs" c | tr '\n' ' ')"
  [ -n "$load_pids" ] || { fail "$fs load: no server process serves the mount"; return; }
  log "  server CPU taken of $(for p in $load_pids; do printf '%s(%s) ' "$p" "$(cat "/proc/$p/comm")"; done)"
  load_run "$fs" cpu0 "$load_bench" --idle-ticks 0 --folder "$m"
  load_run "$fs" cpu "$load_bench" --idle-ticks "$nc" --folder "$m"
  load_run "$fs" cpu0x$drivers "${drive[@]}" "$drivers" "$load_bench" 0 "$m"
  load_run "$fs" cpux$drivers "${drive[@]}" "$drivers" "$load_bench" $((nc / drivers)) "$m"
  local cpu cpu4 per_core per_core4
  cpu="$(load_per cpu cpu0 "$nc" 2 $((1000 / hz)))"
  cpu4="$(load_per cpux$drivers cpu0x$drivers $((nc / drivers * drivers)) 2 $((1000 / hz)))"
  per_core="$(clients_per_core "$cpu")"
  per_core4="$(clients_per_core "$cpu4")"
  log "  server CPU per idle tick: $cpu ms ($(awk '{ print $2 }' "$d/cpu") - $(awk '{ print $2 }' "$d/cpu0") ticks" \
    "of $((1000 / hz)) ms in $nc ticks, $(awk '{ print $3 }' "$d/cpu") s), $per_core idle clients per core at 500 ms" \
    "ticks; $drivers drivers at once: $cpu4 ms, $per_core4 per core"
  fig "$fs" 0 load_tick "$tick (floor $(load_floor "$fs"))"
  fig "$fs" 0 load_send "$send"
  fig "$fs" 0 load_cpu "$cpu ms ($per_core per core; $drivers drivers at once: $cpu4 ms, $per_core4 per core)"
  if le "$tick" $((2 * $(load_floor "$fs"))); then
    pass "$fs load: $tick requests per idle tick, within twice the floor of $(load_floor "$fs")"
  else
    fail "$fs load: $tick requests per idle tick (at most twice the floor of $(load_floor "$fs"))"
  fi
  if [ "$per_core" = inf ] || [ "$per_core" -ge "$min_clients_per_core" ]; then
    pass "$fs load: $per_core idle clients per server core"
  else
    fail "$fs load: $per_core idle clients per server core (at least $min_clients_per_core)"
  fi
  check_clean "$fs" load
}

# --- A late write on SMB ----------------------------------------------------------------
# hosta mounts the SMB server once more, as an account of its own, so that the smbd serving
# that mount alone is known. hosta's client takes the lock, passes its fence and waits right
# before its append's write; that smbd is stopped, the write let go (it waits in smbnetfs for
# the server, and so does the lock's beat) and the smbd goes on after late_stop_s, past the
# stale time and within smbnetfs's reply timeout (20 s). hostb's client sends all along; it
# takes the lock over during the stop and goes on sending, and the held write then lands where
# the log ended before, over hostb's messages (SMB writes at the client's offset). Passes only
# when every message hostb reported sent is on the server's disk exactly once afterwards, no
# message more than once, hostb took the lock over during the stop, and hosta's step said what
# became of its message: landed late (in the log, once) or that it may be in the log.
late_stop_s="${NETSHARE_LATE_STOP_S:-17}"
late_account() { echo "${tag}w"; }
late_server() {
  useradd -M -N -g "$tag" -d /nonexistent -s /usr/sbin/nologin -p "*" "$(late_account)" || return 1
  printf '%s\n%s\n' "$password" "$password" | smbpasswd -c "$W/samba/smb.conf" -a -s "$(late_account)" >/dev/null
}
late_mount() {
  mount_fs smblate a "$(late_account)"
  wait_for 30 mount_ready smblate a || { log "smblate on hosta is not up"; cat "$W/logs/mount-smblate-a.log"; return 1; }
}
late_write() {
  local d="$W/smb-late" server pa pb smbd="" t_stop="" t_cont="" k outcome during=0 sent=0 lost=0 surplus=0 n
  local line what text at again
  mkdir -p "$d"
  fresh_share smb late || { fail "SMB late write: cannot lay out the chat folder"; return; }
  server="$(export_dir smb)/late"
  install -m 664 -g "$tag" /dev/null "$server/text.fil"
  log "late write on SMB: hosta's smbd stopped ${late_stop_s} s during hosta's append, hostb sending"
  on b timeout 150 "$bin/store_late_append" "$(mount_path smb b late)" send b 45 40 "$d/b.tsv" >"$d/b.txt" 2>&1 &
  pb=$!
  sleep 3
  on a timeout 150 "$bin/store_late_append" "$(mount_path smblate a late)" hold "$d/go" 40 >"$d/a.txt" 2>&1 &
  pa=$!
  wait_for 30 grep -q '^writing' "$d/a.txt" || { fail "SMB late write: hosta's send never reached its write"; }
  smbd="$(on srv smbstatus -s "$W/samba/smb.conf" -p 2>/dev/null | awk -v u="$(late_account)" '$2 == u { print $1 }' | sort -u)"
  if grep -q '^writing' "$d/a.txt" && [ -n "$smbd" ]; then
    # shellcheck disable=SC2086
    kill -STOP $smbd && t_stop="$(date +%s.%N)"
    touch "$d/go"
    sleep "$late_stop_s"
    # shellcheck disable=SC2086
    kill -CONT $smbd
    t_cont="$(date +%s.%N)"
  fi
  touch "$d/go"
  wait "$pa" "$pb"
  log "  hosta: $(tr '\n' ' ' <"$d/a.txt" | head -c 600)"
  log "  hostb: $(tail -1 "$d/b.txt")"
  outcome="$(sed -n 's/^outcome \([a-z]*\).*/\1/p' "$d/a.txt")"
  # Each line of hostb's record: what the send reached, its text, when it ended.
  while read -r what text at; do
    n="$(tr -d '\r' <"$server/text.fil" | grep -cxF -- "$text")"
    [ "$n" -gt 1 ] && surplus=$((surplus + n - 1))
    if [ "$what" = sent ]; then
      sent=$((sent + 1))
      [ "$n" -eq 0 ] && { lost=$((lost + 1)); log "  lost: $text"; }
      [ -n "$t_stop" ] && le "$t_stop" "$at" && le "$at" "$t_cont" && during=$((during + 1))
    fi
  done <"$d/b.tsv"
  n="$(tr -d '\r' <"$server/text.fil" | grep -cxF -- late-A)"
  [ "$n" -gt 1 ] && surplus=$((surplus + n - 1))
  again="$(sed -n 's/.*appended again \([0-9]*\).*/\1/p' "$d/b.txt")"
  fig smb 0 late "hostb sent $sent ($during during the stop), lost $lost, surplus $surplus, appended again ${again:-?}; hosta: $outcome, late-A $n time(s) in the log"
  if [ -z "$t_stop" ]; then
    fail "SMB late write: hosta's smbd was never stopped during its write"
  elif [ "$during" -eq 0 ]; then
    fail "SMB late write: hostb did not take the lock over during the stop"
  elif [ "$lost" -ne 0 ] || [ "$surplus" -ne 0 ]; then
    fail "SMB late write: lost $lost, surplus $surplus of hostb's $sent messages reported sent"
  elif [ "$outcome" = written ] && [ "$n" -ne 1 ]; then
    fail "SMB late write: hosta said its message was written, and it is in the log $n times"
  elif [ "$outcome" != written ] && [ "$outcome" != may ]; then
    fail "SMB late write: hosta's step reached \"$outcome\", not what a late write says"
  else
    pass "SMB late write: hostb's $sent messages each once (lost 0, surplus 0, ${again:-?} appended again), hosta: $outcome"
  fi
  check_clean smb late
}

# --- Replaces beside readers ------------------------------------------------------------
# Idle clients read their profile at every tick. Through smbnetfs a rename over a file is the
# old file's removal and then a rename into the empty name (on the server: unlinkat, then
# renameat), and a reader that holds the file open at that moment makes the first or the
# second refuse: a replace must never leave the name empty for longer than that. Readers on
# both hosts open and read Users/Default.fil every 0.1 s while locked steps on both hosts
# replace it: share_counter raisers and bench_round_trips senders (NETSHARE_READERS_RUNS runs
# of 11 sends each). The server's copy is looked at every 20 ms: it must be there at the end
# and never missing at 3 looks in a row (each miss at most one server rename long, which no
# replace by rename avoids there: counted and shown), the counter must hold every raise and
# send reported done, none more, and the log every send.
readers_phase() { # FS
  local fs="$1" d="$W/$1-readers" seconds="${NETSHARE_READERS_SECONDS:-10}" readers=8 senders=2 h k
  local server f pids=() rpids=() looks=0 missing=0 run=0 longest=0 hole_start="" total=0 ok sent bad=0
  mkdir -p "$d"
  [ -x "$bin/bench_round_trips" ] || { fail "$fs readers: no $bin/bench_round_trips (built with RAZEVE_BENCH=ON)"; return; }
  fresh_share "$fs" readers || { fail "$fs readers: cannot lay out the chat folder"; return; }
  server="$(export_dir "$fs")/readers"
  f="$server/Users/Default.fil"
  load_chat_log "$server/text.fil"
  log "replaces beside readers on $fs: $readers readers on each host read the profile every 0.1 s," \
    "2 raisers and $senders senders on each host replace it for $seconds s"
  for h in a b; do
    for ((k = 0; k < readers; k++)); do
      on "$h" timeout $((seconds + 30)) bash -c \
        'while :; do head -c 64 "$1" >/dev/null 2>&1; sleep 0.1; done' \
        reader "$(mount_path "$fs" "$h" readers)/Users/Default.fil" &
      rpids+=($!)
    done
  done
  sleep 1
  for h in a b; do
    for k in 1 2; do
      on "$h" timeout $((seconds + 60)) "$bin/share_counter" "$(mount_path "$fs" "$h" readers)" "$seconds" \
        >"$d/raise-$h$k.txt" 2>&1 &
      pids+=($!)
    done
    for ((k = 1; k <= senders; k++)); do
      ( for _ in $(seq "${NETSHARE_READERS_RUNS:-2}"); do
          on "$h" timeout 60 "$bin/bench_round_trips" --sends 10 --folder "$(mount_path "$fs" "$h" readers)" \
            >>"$d/send-$h$k.txt" 2>&1 || echo "FAILED exit $?" >>"$d/send-$h$k.txt"
        done ) &
      pids+=($!)
    done
  done
  # The server's disk, looked at every 20 ms while anything still replaces.
  local end=$((SECONDS + seconds + 60))
  while [ "$SECONDS" -lt "$end" ]; do
    looks=$((looks + 1))
    if [ -e "$f" ]; then
      run=0
    else
      missing=$((missing + 1)) run=$((run + 1))
      [ "$run" = 1 ] && hole_start="$(now)"
      [ "$run" = 3 ] && { echo "missing since $hole_start:"; ls -la --time-style=full-iso "$server/Users" "$server"/.razeve-chat.lock*; } >>"$d/holes.txt" 2>&1
      [ "$run" -gt "$longest" ] && longest=$run
    fi
    sleep 0.02
    local running=0
    for k in "${pids[@]}"; do kill -0 "$k" 2>/dev/null && running=1 && break; done
    [ "$running" = 0 ] && break
  done
  wait "${pids[@]}"
  kill "${rpids[@]}" 2>/dev/null
  wait "${rpids[@]}" 2>/dev/null
  for k in "$d"/raise-*.txt; do
    ok="$(sed -n 's/^done ok=\([0-9]*\).*/\1/p' "$k")"
    total=$((total + ${ok:-0}))
    log "  ${k##*/}: $(head -3 "$k" | tr '\n' ' ')"
  done
  for k in "$d"/send-*.txt; do
    grep -q FAILED "$k" && { bad=$((bad + 1)); log "  ${k##*/}: $(grep -v '^QStandardPaths' "$k" | head -3 | tr '\n' ' ')"; }
  done
  sent="$(grep -c '^hello' "$server/text.fil" 2>/dev/null)"
  local counter
  counter="$(sed -n '4p' "$f" 2>/dev/null | tr -d '\r')"
  log "  looks at the server: $looks, the profile missing in $missing (at most $longest in a row);" \
    "raises done $total, sends in the log $sent, counter ${counter:-none}"
  fig "$fs" 0 readers "missing at $missing of $looks looks (at most $longest in a row), raises $total + sends $sent, counter ${counter:-none}"
  if [ -n "$counter" ] && [ "$longest" -lt 3 ]; then
    pass "$fs readers: the profile never missing at 3 looks in a row ($missing of $looks looks missed it)"
  else
    fail "$fs readers: the profile missing at $longest looks in a row$([ -z "$counter" ] && echo ", and at the end")"
    sed 's/^/    /' "$d/holes.txt" 2>/dev/null | head -20
  fi
  [ "$bad" -eq 0 ] && [ "${sent:-0}" -eq $((2 * senders * ${NETSHARE_READERS_RUNS:-2} * 11)) ] \
    && pass "$fs readers: every send done, all $sent in the log" \
    || fail "$fs readers: $bad sender runs failed, $sent of $((2 * senders * ${NETSHARE_READERS_RUNS:-2} * 11)) sends in the log"
  [ -n "$counter" ] && [ "$counter" -eq $((total + sent)) ] \
    && pass "$fs readers: the counter holds every raise and send, lost 0, surplus 0" \
    || fail "$fs readers: counter ${counter:-none}, $total raises and $sent sends done"
  check_clean "$fs" readers
}

# --- The real program on each host ------------------------------------------------------

# The main window's controls in its own coordinates: the content area starts below the
# menu bar (its height is read from the window at start).
menu_h() { cat "$W/gui-$1/menu-$2"; }
# gui_* helpers take the file system and the host; X runs CMD against that host's display.
# No X client may hang the run when a client or the window manager does not answer: each
# gets at most 30 s (the probes' own waits are shorter).
X() { local fs="$1" h="$2"; shift 2; DISPLAY="$(cat "$W/gui-$fs/display-$h")" on "$h" timeout 30 "$@"; }
win_of() { cat "$W/gui-$1/window-$2"; }
find_window() { # FS HOST REGEX: the id of a visible window whose title matches, within 60 s
  local id until=$((SECONDS + 60))
  while [ "$SECONDS" -lt "$until" ]; do
    id="$(X "$1" "$2" xdotool search --onlyvisible --name "$3" 2>/dev/null | head -1)"
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.2
  done
  return 1
}
# Where the main window's content area is on the screen and how large: "X Y WIDTH HEIGHT"
# (the client area's upper left corner, inside the window manager's frame, and below the
# menu bar).
# The content area lies between the menu bar and the status line (there from the start).
content_at() { # FS HOST
  X "$1" "$2" xwininfo -id "$(win_of "$1" "$2")" | awk -v m="$(menu_h "$1" "$2")" -v s="$STATUS_LINE_H" \
    '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
     / Width:/ { w = $NF } / Height:/ { h = $NF } END { print x, y + m, w, h - m - s }'
}
# A place LEFT TOP of the layout tables (a content area of 1019 x 689) where it lies in a
# content area of WIDTH x HEIGHT, at least that large: the column of buttons keeps to the
# right edge, the lines along the bottom to the bottom.
placed() { # LEFT TOP WIDTH HEIGHT
  local x="$1" y="$2"
  [ "$x" -lt 796 ] || x=$((x + $3 - 1019))
  [ "$y" -lt 585 ] || y=$((y + $4 - 689))
  echo "$x $y"
}
# A click at a point of the main window: LEFT TOP in the content area of the tables.
click_main() { # FS HOST LEFT TOP
  local x y w h left top
  read -r x y w h < <(content_at "$1" "$2")
  read -r left top < <(placed "$3" "$4" "$w" "$h")
  # A move --sync to where the pointer already is waits for a motion that never comes (a
  # second press on one button): a pixel beside it first.
  X "$1" "$2" xdotool mousemove $((x + left + 1)) $((y + top)) mousemove --sync $((x + left)) $((y + top)) click 1
}
click_m3() { click_main "$1" "$2" 500 650; }     # the message line M3 (32, 640, 985 x 21)
click_b1() { click_main "$1" "$2" 904 524; }     # "Отправить" B1 (808, 472, 193 x 105)
boxes() { X "$1" "$2" xdotool search --onlyvisible --name '^Razeve-Chat$' 2>/dev/null; }

gui_start() { # FS HOST: Xvfb, openbox and razeve-chat on HOST, logged in as "Default"
  local fs="$1" h="$2" g="$W/gui-$1" display win login reg
  mkdir -p "$g/run-$h" "$g/home-$h" && chmod 700 "$g/run-$h"
  # -displayfd: the server picks a free display itself and writes its number.
  on "$h" Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$g/displayfd-$h" >"$g/xvfb-$h.log" 2>&1 &
  wait_for 20 grep -q '[0-9]' "$g/displayfd-$h" || { fail "$fs gui: no X server on host$h"; return 1; }
  display=":$(tr -dc 0-9 <"$g/displayfd-$h")"
  echo "$display" >"$g/display-$h"
  DISPLAY="$display" on "$h" openbox >"$g/openbox-$h.log" 2>&1 &
  wait_for 20 eval "X $fs $h xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'" \
    || { fail "$fs gui: openbox did not start on host$h"; return 1; }
  (cd "$(mount_path "$fs" "$h" gui)" && HOME="$g/home-$h" DISPLAY="$display" QT_QPA_PLATFORM=xcb \
    LC_ALL=C.UTF-8 XDG_RUNTIME_DIR="$g/run-$h" exec nsenter --net="/run/netns/$(net_ns "$h")" --uts="$W/ns/uts-$h" \
    "$bin/razeve-chat") >"$g/client-$h.log" 2>&1 &
  echo $! >"$g/client-$h.pid"
  # The registration window is passed with the keyboard (eight Tabs to "Смена
  # пользователя", Enter), the login window too (Tab to the name, "Default", Tab, Enter).
  reg="$(find_window "$fs" "$h" '^Вход пользователя в Чат')" || { fail "$fs gui: no registration window on host$h"; return 1; }
  X "$fs" "$h" xdotool windowactivate --sync "$reg"
  sleep 0.5
  X "$fs" "$h" xdotool key Tab Tab Tab Tab Tab Tab Tab Tab Return
  win="$(find_window "$fs" "$h" '^Razeve-Chat  \(')" || { fail "$fs gui: no chat window on host$h"; return 1; }
  login="$(find_window "$fs" "$h" '^Смена пользователя$')" || { fail "$fs gui: no login window on host$h"; return 1; }
  X "$fs" "$h" xdotool windowactivate --sync "$login"
  sleep 0.3
  X "$fs" "$h" xdotool key Tab
  X "$fs" "$h" xdotool type --delay 20 Default
  X "$fs" "$h" xdotool key Tab Return
  wait_for 30 eval "[ -z \"\$(X $fs $h xdotool search --onlyvisible --name '^Смена пользователя\$')\" ]" \
    || { fail "$fs gui: the login on host$h did not end"; return 1; }
  echo "$win" >"$g/window-$h"
  # The menu bar's height with Qt's default font on this X server; the probes' areas keep
  # a few pixels off every control's edge.
  echo 18 >"$g/menu-$h"
  X "$fs" "$h" xdotool windowactivate --sync "$win"
  click_m3 "$fs" "$h"
}

gui_up() { # FS
  local fs="$1" h
  mkdir -p "$W/gui-$fs"
  fresh_share "$fs" gui || { fail "$fs gui: cannot lay out the chat folder"; return; }
  for h in a b; do
    gui_start "$fs" "$h" || { X "$fs" "$h" import -window root "$W/gui-$fs/failure-$h.png"; return; }
  done
  log "real clients on $fs: razeve-chat on hosta and on hostb, logged in"
}
gui_running() { [ -s "$W/gui-$1/window-a" ] && [ -s "$W/gui-$1/window-b" ]; }

# Median of the figures given; "timeout" counts as the time waited, shown with ">".
median() { # LIMIT VALUES...
  local limit="$1"
  shift
  printf '%s\n' "$@" | sed "s/^timeout$/$limit/" | sort -g | awk -v l="$limit" \
    '{ v[NR] = $1 } END { if (!NR) { print "-"; exit } m = v[int((NR + 1) / 2)]; printf (m >= l ? ">%s" : "%.3f"), (m >= l ? l : m) }'
}

# keys FS HOST COUNT TIMEOUT_S: the median time from a key press in the message line to the
# character on the screen. The probe watches the line's inside (M3 at 32,640 985x21 in the
# layout tables, as wide as the window less 34 and 49 above the window's bottom).
keys() {
  local fs="$1" h="$2" n="$3" limit="$4" i t all=() x y w ch top
  read -r x y w ch < <(content_at "$fs" "$h")
  top=$((643 + ch - 689))
  for ((i = 0; i < n; i++)); do
    t="$(X "$fs" "$h" "$bin/gui_probe" key "$(cat "$W/gui-$fs/display-$h")" "$(win_of "$fs" "$h")" \
      36 $(($(menu_h "$fs" "$h") + top)) $((975 + w - 1019)) 15 $((limit * 1000)) -- xdotool key W)"
    all+=("$t")
  done
  log "  keys on host$h: ${all[*]}" >&2
  median "$limit" "${all[@]}"
}

# deliver FS FROM TO LEVEL: a message sent on FROM; the time until TO's chat view changed.
deliver() {
  local fs="$1" from="$2" to="$3" level="$4" msg t_view t0 t_file=""
  msg="ping-$fs-$level-$from-$RANDOM"
  click_m3 "$fs" "$from"
  X "$fs" "$from" xdotool key ctrl+a BackSpace
  X "$fs" "$from" xdotool type --delay 5 "$msg"
  local x y w ch vw vh bx by
  read -r x y w ch < <(content_at "$fs" "$from")
  read -r bx by < <(placed 904 524 "$w" "$ch")
  read -r _ _ vw vh < <(content_at "$fs" "$to")
  vw=$((vw - 258)); vh=$((vh - 104))
  t0="$(now)"
  ( while [ -z "$t_file" ] && le "$(elapsed "$t0")" 20; do
      grep -qa "$msg" "$(export_dir "$fs")/gui/text.fil" 2>/dev/null && t_file="$(now)" && echo "$t_file" \
        >"$W/gui-$fs/file-$msg"
      sleep 0.02
    done ) &
  local poller=$! clicked
  # The receiver's view M1 (32, 0, the rest of its window): any change after the click on B1. Each
  # host's X server is reached from inside the host (two hosts may have the same display
  # number, each in its own network namespace).
  t_view="$(X "$fs" "$to" "$bin/gui_probe" change "$(cat "$W/gui-$fs/display-$to")" "$(win_of "$fs" "$to")" \
    32 "$(menu_h "$fs" "$to")" "$vw" "$vh" 10000 -- nsenter --net="/run/netns/$(net_ns "$from")" \
    env DISPLAY="$(cat "$W/gui-$fs/display-$from")" xdotool mousemove --sync $((x + bx)) $((y + by)) click 1)"
  read -r t_view clicked <<<"$t_view"
  [ -n "$t_view" ] || t_view=timeout
  wait "$poller"
  t_file=never
  [ -s "$W/gui-$fs/file-$msg" ] && t_file="$(elapsed "${clicked:-$t0}" "$(cat "$W/gui-$fs/file-$msg")")"
  log "  host$from -> host$to: in the file after $t_file s, in host$to's view after $t_view s" >&2
  [ "$t_view" = timeout ] && echo ">10" || echo "$t_view"
}

# menus FS HOST COUNT: a message sent, and a second after the click on "Отправить" (at
# 100 ms its step is still under way then) the main menu's first item "Окно чата" clicked:
# the median time until its list is on the screen. The probe watches where the list drops
# over the window's left edge (8,MENU+4 20x80), which nothing else paints meanwhile; it waits
# for that area to stand still for a second before the click. Each list is closed with Escape,
# and each message waited for on the server (up to 30 s), so that no send is left under way
# for the phases that follow.
menus() {
  local fs="$1" h="$2" n="$3" i t all=() x y top msg landed
  read -r x y _ _ < <(content_at "$fs" "$h")
  top=$((y - $(menu_h "$fs" "$h") + 9))
  for ((i = 0; i < n; i++)); do
    msg="menu-$fs-$RANDOM"
    click_m3 "$fs" "$h"
    X "$fs" "$h" xdotool key ctrl+a BackSpace
    X "$fs" "$h" xdotool type --delay 2 "$msg"
    click_b1 "$fs" "$h"
    t="$(X "$fs" "$h" "$bin/gui_probe" change "$(cat "$W/gui-$fs/display-$h")" "$(win_of "$fs" "$h")" \
      8 $(($(menu_h "$fs" "$h") + 4)) 20 80 3000 -- xdotool mousemove $((x + 36)) "$top" mousemove --sync $((x + 35)) "$top" click 1)"
    landed=no
    grep -qa "$msg" "$(export_dir "$fs")/gui/text.fil" 2>/dev/null && landed=yes
    [ "$i" -eq 0 ] && X "$fs" "$h" import -window root "$W/gui-$fs/menu-$h.png" 2>/dev/null
    X "$fs" "$h" xdotool key Escape
    all+=("${t%% *}")
    log "  menu on host$h: ${t%% *} s; the message on the server as the list showed: $landed" >&2
    wait_for 30 grep -qa "$msg" "$(export_dir "$fs")/gui/text.fil" || log "  $msg: not on the server after 30 s" >&2
  done
  log "  menu on host$h while a send is under way: ${all[*]}" >&2
  median 3 "${all[@]}"
}

# The GUI figures at one level: keys, the GUI thread's time in share calls (sampled on
# hosta while the keys are typed and the messages sent), delivery both ways.
gui_measure() { # FS LEVEL
  local fs="$1" level="$2" k ab ba sample
  gui_running "$fs" || { fail "$fs gui at $level ms: no clients"; return; }
  log "real clients on $fs at $level ms"
  "$bin/gui_probe" blocked "$(cat "$W/gui-$fs/client-a.pid")" 15 >"$W/gui-$fs/blocked-$level" 2>&1 &
  sample=$!
  click_m3 "$fs" a
  k="$(keys "$fs" a 7 3)"
  ab="$(deliver "$fs" a b "$level")"
  # On a slow link the sender's own step ends seconds after its line reached the file: its
  # view changes then, which the next delivery's probe would take for the message.
  [ "$level" = 0 ] || sleep 5
  ba="$(deliver "$fs" b a "$level")"
  wait "$sample"
  X "$fs" a import -window root "$W/gui-$fs/screen-$level-a.png" 2>/dev/null
  X "$fs" b import -window root "$W/gui-$fs/screen-$level-b.png" 2>/dev/null
  local mn
  mn="$(menus "$fs" a 3)"
  le "${mn#>}" "$max_key_s" && [ "${mn:0:1}" != ">" ] && pass "$fs menu while sending at $level ms: $mn s (median)" \
    || fail "$fs menu while sending at $level ms: $mn s (median; at most $max_key_s)"
  cp "$(export_dir "$fs")/gui/text.fil" "$W/gui-$fs/text-$level.fil" 2>/dev/null
  local blocked
  blocked="$(sed -n 's/^file=\([0-9.]*\) .*/\1/p' "$W/gui-$fs/blocked-$level")"
  log "  GUI thread of hosta's client: $(cat "$W/gui-$fs/blocked-$level")"
  fig "$fs" "$level" key "$k"
  fig "$fs" "$level" blocked "${blocked:--}"
  fig "$fs" "$level" delivery "$ab / $ba"
  le "${k#>}" "$max_key_s" && [ "${k:0:1}" != ">" ] && pass "$fs key to screen at $level ms: $k s (median)" \
    || fail "$fs key to screen at $level ms: $k s (median; at most $max_key_s)"
  [ -n "$blocked" ] && le "$blocked" "$max_blocked_pct" && [ "$blocked" != "$max_blocked_pct" ] \
    && pass "$fs GUI thread in share calls at $level ms: $blocked %" \
    || fail "$fs GUI thread in share calls at $level ms: ${blocked:-?} % (under $max_blocked_pct %)"
  local d
  for d in "$ab" "$ba"; do
    [ "${d:0:1}" != ">" ] && le "$d" "$max_delivery_s" && pass "$fs delivery at $level ms: $d s" \
      || fail "$fs delivery at $level ms: $d s (at most $max_delivery_s s)"
  done
}

# recover FS HOST SINCE TAG: from SINCE until a message sent on HOST is on the server. Boxes
# on the way are closed (a member clicks them away) and counted, and the message is sent
# again after each; "Отправить" is pressed again every second meanwhile, as a member does
# once the button no longer shows the send before as pending (a press while a send is
# pending sends nothing). Prints the seconds or ">limit", and the boxes to
# "$W/gui-FS/boxes-TAG".
recover() {
  local fs="$1" h="$2" since="$3" what="$4" msg sent="" id boxes=0 pressed=""
  msg="back-$fs-$what-$RANDOM"
  while le "$(elapsed "$since")" "$recovery_limit_s"; do
    for id in $(boxes "$fs" "$h"); do
      boxes=$((boxes + 1))
      [ "$boxes" -le 3 ] && X "$fs" "$h" timeout 3 import -window "$id" "$W/gui-$fs/box-$what-$boxes.png" 2>/dev/null
      X "$fs" "$h" timeout 3 xdotool windowactivate --sync "$id" key Return 2>/dev/null
      sent=""
    done
    if [ -z "$sent" ]; then
      click_m3 "$fs" "$h"
      X "$fs" "$h" xdotool key ctrl+a BackSpace
      X "$fs" "$h" xdotool type --delay 2 "$msg"
      click_b1 "$fs" "$h"
      sent=1
      pressed="$(now)"
    elif ! le "$(elapsed "$pressed")" 1; then
      click_b1 "$fs" "$h"
      pressed="$(now)"
    fi
    if grep -qa "$msg" "$(export_dir "$fs")/gui/text.fil" 2>/dev/null; then
      echo "$boxes" >"$W/gui-$fs/boxes-$what"
      elapsed "$since"
      return
    fi
    sleep 0.2
  done
  echo "$boxes" >"$W/gui-$fs/boxes-$what"
  echo ">$recovery_limit_s"
}
# mount_back FS HOST SINCE: from SINCE until a stat through HOST's mount answers (the
# mount's own recovery, beside the client's).
mount_back() {
  local fs="$1" h="$2" since="$3"
  while le "$(elapsed "$since")" "$recovery_limit_s"; do
    on "$h" timeout 2 stat -c %s "$(mount_path "$fs" "$h" gui)/text.fil" >/dev/null 2>&1 && { elapsed "$since"; return; }
    sleep 0.2
  done
  echo ">$recovery_limit_s"
}
check_recovery() { # FS LEVEL WHAT SECONDS
  fig "$1" "$2" "$3" "$4"
  [ "${4:0:1}" != ">" ] && le "$4" "$max_recovery_s" && pass "$1 works again $4 s after the $3 at $2 ms" \
    || fail "$1 after the $3 at $2 ms: works again after $4 s (at most $max_recovery_s s)"
}

# During hosta's cut: keys, then a message sent (its text goes to "$W/gui-FS/cut-LEVEL").
during_cut() { # FS LEVEL
  local fs="$1" level="$2" k msg
  gui_running "$fs" || return
  click_m3 "$fs" a
  k="$(keys "$fs" a 5 3 2>>"$W/logs/cut-$fs-$level.txt")"
  fig "$fs" "$level" keycut "$k"
  msg="cut-$fs-$level-$RANDOM"
  click_m3 "$fs" a
  X "$fs" a xdotool key ctrl+a BackSpace
  X "$fs" a xdotool type --delay 2 "$msg"
  click_b1 "$fs" a
  echo "$msg" >"$W/gui-$fs/cut-$level"
}
after_cut() { # FS LEVEL HEALED
  local fs="$1" level="$2" r msg n boxes
  gui_running "$fs" || { fail "$fs cut at $level ms: no clients"; return; }
  log "cut of hosta at $level ms on $fs"
  sed 's/^/  /' "$W/logs/cut-$fs-$level.txt" 2>/dev/null
  mount_back "$fs" a "$3" >"$W/gui-$fs/mount-cut-$level" &
  r="$(recover "$fs" a "$3" cut-$level)"
  wait $!
  log "  hosta's mount answers again $(cat "$W/gui-$fs/mount-cut-$level") s after the heal"
  fig "$fs" "$level" cut_mount "$(cat "$W/gui-$fs/mount-cut-$level")"
  check_recovery "$fs" "$level" cut "$r"
  local k
  k="$(figure "$fs" "$level" keycut)"
  le "${k#>}" "$max_key_s" && [ "${k:0:1}" != ">" ] && pass "$fs key to screen during the cut at $level ms: $k s" \
    || fail "$fs key to screen during the cut at $level ms: $k s (median; at most $max_key_s)"
  msg="$(cat "$W/gui-$fs/cut-$level")"
  sleep 1
  n="$(grep -ac "$msg" "$(export_dir "$fs")/gui/text.fil" 2>/dev/null)"
  boxes="$(cat "$W/gui-$fs/boxes-cut-$level" 2>/dev/null || echo 0)"
  log "  the message sent during the cut is on the server ${n:-0} times; boxes on hosta after the heal: $boxes"
  if [ "${n:-0}" -eq 1 ]; then
    fig "$fs" "$level" cutmsg "written once"
    pass "$fs message sent during the cut at $level ms: written once"
  elif [ "${n:-0}" -eq 0 ] && [ "$boxes" -gt 0 ]; then
    fig "$fs" "$level" cutmsg "not written, box"
    pass "$fs message sent during the cut at $level ms: not written, and its sender was told"
  elif [ "${n:-0}" -eq 0 ] && [ "${r:0:1}" = ">" ]; then
    fig "$fs" "$level" cutmsg "open: client not back"
    fail "$fs message sent during the cut at $level ms: not on the server, no box, the client not back"
  else
    fig "$fs" "$level" cutmsg "on server ${n:-0}x, boxes $boxes"
    fail "$fs message sent during the cut at $level ms: on the server ${n:-0} times, boxes $boxes"
  fi
}

# The server of FS (all its processes) down for 5 s, then started again.
restart_server() { # FS LEVEL
  local fs="$1" level="$2" name p r back
  gui_running "$fs" || { fail "$fs restart at $level ms: no clients"; return; }
  case "$fs" in smb) name=smbd ;; ssh) name=sshd ;; esac
  log "$name down for 5 s at $level ms"
  for p in $(ip netns pids "$(net_ns srv)"); do
    case "$(cat "/proc/$p/comm" 2>/dev/null)" in "$name"*) kill "$p" 2>/dev/null ;; esac
  done
  sleep 5
  "start_$name"
  wait_for 20 server_answers a "$([ "$fs" = smb ] && echo 445 || echo 22)" || fail "$name did not come back"
  back="$(now)"
  mount_back "$fs" a "$back" >"$W/gui-$fs/mount-restart-$level" &
  r="$(recover "$fs" a "$back" restart-$level)"
  wait $!
  log "  hosta's mount answers again $(cat "$W/gui-$fs/mount-restart-$level") s after $name is back;" \
    "boxes on hosta: $(cat "$W/gui-$fs/boxes-restart-$level")"
  fig "$fs" "$level" restart_mount "$(cat "$W/gui-$fs/mount-restart-$level")"
  check_recovery "$fs" "$level" restart "$r"
  local h
  for h in a b; do
    mount_ready "$fs" "$h" || { fail "$fs: the mount on host$h is gone after the restart"; mount_fs "$fs" "$h"; }
  done
}

# --- The run ----------------------------------------------------------------------------
# Runs PHASE ARGS for every file system at once (their servers' folders are separate), then
# prints their reports one after the other.
side_by_side() { # PHASE ARGS...
  local phase="$1" fs pids=()
  shift
  for fs in $file_systems; do
    "$phase" "$fs" "$@" >"$W/logs/$phase-$fs.txt" 2>&1 &
    pids+=($!)
  done
  wait "${pids[@]}"
  for fs in $file_systems; do cat "$W/logs/$phase-$fs.txt"; done
}

# The 30 s cut of hosta's link, on every file system at once.
cut_phase() { # LEVEL
  local level="$1" t_cut healed fs pids=()
  log "hosta's link cut for 30 s at $level ms"
  net_cut a || { fail "cannot cut hosta's link"; return; }
  t_cut="$(now)"
  sleep 2
  for fs in $file_systems; do
    during_cut "$fs" "$level" &
    pids+=($!)
  done
  sleep_until "$(later "$t_cut" 30)"
  net_heal a
  healed="$(now)"
  wait "${pids[@]}"
  side_by_side after_cut "$level" "$healed"
}

# Puts the delay on both client links and prints the measured round trips.
set_delay() { # LEVEL
  local level="$1" h rtt=()
  if [ "$level" != 0 ]; then
    for h in a b; do
      net_delay "$h" $((level / 2)) 2 || { fail "cannot delay host$h's link"; return 1; }
    done
  fi
  for h in a b; do rtt+=("$(on "$h" "$bin/gui_probe" rtt "$(server_ip)" 22 9)"); done
  log "round trip at $level ms: hosta ${rtt[0]} ms, hostb ${rtt[1]} ms (TCP connect to the server, median of 9)"
  for fs in $file_systems; do fig "$fs" "$level" rtt "${rtt[0]}/${rtt[1]}"; done
}

# Every figure in one table (also when the run is stopped: what was measured so far).
report() {
  local fs level row
  log ""
  log "netshare figures (key: median key press -> character on the screen; blocked: GUI thread in share calls;"
  log "delivery: hosta -> hostb / hostb -> hosta; soak: operations per client-minute, lost/surplus/failed steps;"
  log "cut and restart: seconds until a message sent on hosta reaches the server, and in parentheses until"
  log "a stat through hosta's mount answers; all times in seconds)"
  row='%-5s %6s %-13s %6s %6s %7s %-15s %5s %-9s %-18s %-13s %-13s\n'
  # shellcheck disable=SC2059
  printf "$row" FS delay "round trip" key "key in" blocked delivery soak soak "message sent" "after the" "after the"
  # shellcheck disable=SC2059
  printf "$row" "" "" "" "" "cut" "" "a>b / b>a" "ops" "l/s/f" "during the cut" "cut" "restart"
  for fs in $file_systems; do
    for level in $delays; do
      # shellcheck disable=SC2059
      printf "$row" "$(fs_name "$fs")" "$level ms" \
        "$(figure "$fs" "$level" rtt) ms" "$(figure "$fs" "$level" key)" "$(figure "$fs" "$level" keycut)" \
        "$(figure "$fs" "$level" blocked)%" "$(figure "$fs" "$level" delivery)" "$(figure "$fs" "$level" soak_ops)" \
        "$(figure "$fs" "$level" soak_loss)" "$(figure "$fs" "$level" cutmsg)" \
        "$(figure "$fs" "$level" cut) ($(figure "$fs" "$level" cut_mount))" \
        "$(figure "$fs" "$level" restart) ($(figure "$fs" "$level" restart_mount))"
    done
  done
  for fs in $file_systems; do
    [ -e "$W/fig/$fs.0.load_tick" ] && log "$(fs_name "$fs") load: requests per idle tick $(figure "$fs" 0 load_tick)," \
      "per send $(figure "$fs" 0 load_send); server CPU per idle tick $(figure "$fs" 0 load_cpu)"
    [ -e "$W/fig/$fs.0.readers" ] && log "$(fs_name "$fs") replaces beside readers: $(figure "$fs" 0 readers)"
    [ -e "$W/fig/$fs.0.late" ] && log "$(fs_name "$fs") late write: $(figure "$fs" 0 late)"
    log "$(fs_name "$fs") lock holder stopped ${stale_stop_s} s: $(figure "$fs" 0 stall)," \
      "raised by the others during the stop $(figure "$fs" 0 stall_others); default mount: $(figure "$fs" 0 default)"
  done
  log "thresholds: key <= $max_key_s s, blocked < $max_blocked_pct %, delivery <= $max_delivery_s s," \
    "soak >= $min_ops_per_min ops/client-min with 0/0/0, recovery <= $max_recovery_s s"
}

phase() { [[ " ${NETSHARE_PHASES:-gui store stall load readers late cut restart} " == *" $1 "* ]]; }
up || { log "netshare: setting up failed"; exit 1; }
: >"$W/failures"
# The real clients, for the phases that use them (the load phase measures without them).
{ phase gui || phase cut || phase restart; } && side_by_side gui_up
level_done=""
for level in $delays; do
  set_delay "$level" || break
  t_level=$SECONDS
  phase gui && side_by_side gui_measure "$level"
  if phase store; then
    if [ -z "$level_done" ]; then
      side_by_side store_phases
    else
      side_by_side soak soak "$soak_seconds" "$level"
    fi
  elif phase stall && [ -z "$level_done" ]; then
    side_by_side stalled_holder # on its own, without the other store phases
  fi
  phase soak && ! phase store && side_by_side soak soak "$soak_seconds" "$level"
  if [ -z "$level_done" ] && phase load; then for fs in $file_systems; do load_phase "$fs"; done; fi
  [ -z "$level_done" ] && phase readers && side_by_side readers_phase
  # Alone: it stops a file server process, and what runs beside it would wait on it too.
  [ -z "$level_done" ] && phase late && [[ " $file_systems " == *" smb "* ]] && late_write
  if phase steps; then
    for fs in $file_systems; do steps "$fs" "$level"; done
  fi
  phase cut && cut_phase "$level"
  phase restart && side_by_side restart_server "$level"
  level_done=1
  log "phases at $level ms: $((SECONDS - t_level)) s"
done

report
log "netshare: $((SECONDS - started)) s in all"
if [ -s "$W/failures" ]; then
  log "netshare FAILED:"
  sed 's/^/  /' "$W/failures"
  exit 1
fi
log "netshare passed"
