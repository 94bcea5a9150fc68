#!/usr/bin/env bash
# The shared folder on real network file systems, between two hosts, all on this machine.
# A server (its own network namespace) runs Samba's smbd and OpenSSH's sshd over one export
# folder each; two client hosts (network and UTS namespaces, host names "hosta" and "hostb")
# each mount the server's folder through smbnetfs (SMB) and through sshfs (SFTP). Then, on
# each file system:
#   - a soak split over the hosts (6 clients, 3 per host, 60 s), checked on the server's disk:
#     nothing lost, nothing surplus, no client saw an error;
#   - a lock held 10 s on hosta while hostb tries to take it: hostb gets it only once hosta
#     has let it go, and none of hostb's tries fails;
#   - a lock race: 2 processes on each host take the lock 20 times each, none fails;
#   - the real program under Xvfb on each host, driven with xdotool: a message sent on one
#     host is in the other host's view within a second;
#   - after each of these, nothing but the chat's own files is left on the server (no lock,
#     no temporary file, no FUSE leftover).
# Every address lives in namespaces this script makes; it tears down all it set up, also
# when it fails or is stopped.
#
# Usage: netshare.sh BINDIR. Exits 77 (skipped) when not run as root or a tool is missing
# (scripts/deps.sh test installs them). Knobs: NETSHARE_FS (default "smb ssh"),
# NETSHARE_SOAK_SECONDS (60), NETSHARE_PHASES ("mount_probe store_phases gui"; also soak, lock_held,
# lock_race), NETSHARE_SSHFS_OPTS, NETSHARE_SMBNETFS_OPTS, NETSHARE_KEEP=1
# (keeps the work folder with the logs; everything else is still torn down).
set -uo pipefail
bin="$(cd "$1" && pwd)"

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: needs root (network namespaces, FUSE mounts, smbd, sshd)"
  exit 77
fi
for tool in smbd smbpasswd smbnetfs sshfs sshd ssh-keygen fusermount3 ip nsenter unshare mountpoint \
  useradd userdel groupadd groupdel Xvfb xdotool import timeout; do
  if ! PATH="$PATH:/usr/sbin:/sbin" command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed (as root: bash scripts/deps.sh test)"
    exit 77
  fi
done
[ -c /dev/fuse ] || { echo "SKIP: no /dev/fuse"; exit 77; }
for tool in razeve-chat razeve-share soak_client store_hold_lock; do
  [ -x "$bin/$tool" ] || { echo "missing $bin/$tool"; exit 1; }
done
export PATH="$PATH:/usr/sbin:/sbin"

file_systems="${NETSHARE_FS:-smb ssh}"
soak_seconds="${NETSHARE_SOAK_SECONDS:-60}"
# No kernel caching of attributes or names on the clients: another host's change must be
# seen at the next look, not after a cache timeout.
sshfs_opts="${NETSHARE_SSHFS_OPTS:-dir_cache=no,attr_timeout=0,entry_timeout=0,negative_timeout=0}"
smbnetfs_opts="${NETSHARE_SMBNETFS_OPTS:-attr_timeout=0,entry_timeout=0,negative_timeout=0}"
password=netsharepass

started=$SECONDS
W="$(mktemp -d /tmp/razeve-netshare.XXXXXX)"
chmod 755 "$W"
# Names of this run's namespaces and links (interface names have at most 15 characters),
# and of its server accounts: each host logs in as a member of its own ("${tag}a",
# "${tag}b"), both in the group "$tag" that owns the chat folders.
tag="rzn$$"
ns_srv="$tag-srv" ns_a="$tag-a" ns_b="$tag-b"

log() { printf '%s\n' "$*"; }
now() { date +%s.%N; }
# Seconds from $1 to $2 (or to now), two decimals.
elapsed() { awk -v a="$1" -v b="${2:-$(now)}" 'BEGIN { printf "%.2f", b - a }'; }

# on HOST CMD...: runs CMD on host a, b or srv.
on() {
  local h="$1"
  shift
  case "$h" in
    srv) nsenter --net="/run/netns/$ns_srv" "$@" ;;
    *) nsenter --net="/run/netns/$tag-$h" --uts="$W/ns/uts-$h" "$@" ;;
  esac
}
server_ip() { [ "$1" = a ] && echo 10.214.1.1 || echo 10.214.2.1; }
# The server's export folder of a file system, and a chat folder in it as host H sees it.
export_dir() { echo "$W/export/$1"; }
mount_path() { # FS HOST FOLDER
  case "$1" in
    smb) echo "$W/mnt/smb-$2/$(server_ip "$2")/chat/$3" ;;
    ssh) echo "$W/mnt/ssh-$2/$3" ;;
  esac
}
wait_for() { # SECONDS CMD...: until CMD succeeds
  local until=$((SECONDS + $1))
  shift
  until "$@" 2>/dev/null; do
    [ "$SECONDS" -ge "$until" ] && return 1
    sleep 0.2
  done
}

teardown() {
  local m n p
  [ -n "${watchdog:-}" ] && kill "$watchdog" 2>/dev/null
  for m in "$W"/mnt/*; do
    mountpoint -q "$m" 2>/dev/null && { fusermount3 -u "$m" 2>/dev/null || umount -l "$m" 2>/dev/null; }
  done
  # Every process this run started lives in one of its network namespaces.
  for n in "$ns_a" "$ns_b" "$ns_srv"; do
    [ -e "/run/netns/$n" ] || continue
    for p in $(ip netns pids "$n" 2>/dev/null); do kill "$p" 2>/dev/null; done
  done
  for _ in $(seq 50); do
    p=""
    for n in "$ns_a" "$ns_b" "$ns_srv"; do [ -e "/run/netns/$n" ] && p+="$(ip netns pids "$n" 2>/dev/null)"; done
    [ -z "$p" ] && break
    sleep 0.1
  done
  for n in "$ns_a" "$ns_b" "$ns_srv"; do
    [ -e "/run/netns/$n" ] || continue
    for p in $(ip netns pids "$n" 2>/dev/null); do kill -9 "$p" 2>/dev/null; done
  done
  for m in "$W"/mnt/*; do mountpoint -q "$m" 2>/dev/null && umount -l "$m" 2>/dev/null; done
  for m in "$W/ns/uts-a" "$W/ns/uts-b" "$W/ns"; do mountpoint -q "$m" 2>/dev/null && umount "$m"; done
  for n in "$ns_a" "$ns_b" "$ns_srv"; do [ -e "/run/netns/$n" ] && ip netns del "$n"; done
  for n in "${tag}a" "${tag}b"; do id "$n" >/dev/null 2>&1 && userdel "$n"; done
  getent group "$tag" >/dev/null && groupdel "$tag"
  if [ -n "${NETSHARE_KEEP:-}" ]; then
    rm -rf "$W/export" "$W/mnt"
    log "netshare: logs kept in $W"
  else
    rm -rf "$W"
  fi
}
trap teardown EXIT
trap 'log "netshare: stopped"; exit 1' INT TERM
# Ends the run (and so tears down) well before the test driver's own timeout would kill it.
(
  exec >/dev/null 2>&1
  sleep 540 &
  nap=$!
  trap 'kill $nap; exit 0' TERM
  wait $nap && kill -TERM $$
) &
watchdog=$!

up() {
  mkdir -p "$W"/{ns,mnt,logs,ssh,samba/{private,lock,state,cache,pid,ncalrpc}} || return 1
  groupadd "$tag" || return 1
  local h
  for h in a b; do
    useradd -M -N -g "$tag" -d /nonexistent -s /usr/sbin/nologin -p "*" "$tag$h" || return 1
  done
  mkdir -p "$(export_dir smb)" "$(export_dir ssh)" || return 1
  chgrp "$tag" "$(export_dir smb)" "$(export_dir ssh)" && chmod 2775 "$(export_dir smb)" "$(export_dir ssh)"
  for n in "$ns_srv" "$ns_a" "$ns_b"; do
    ip netns add "$n" && ip -n "$n" link set lo up || return 1
  done
  for h in a b; do
    local net=1
    [ "$h" = b ] && net=2
    ip link add "${tag}${h}0" netns "$tag-$h" type veth peer name "${tag}${h}1" netns "$ns_srv" || return 1
    ip -n "$tag-$h" addr add "10.214.$net.2/24" dev "${tag}${h}0"
    ip -n "$ns_srv" addr add "10.214.$net.1/24" dev "${tag}${h}1"
    ip -n "$tag-$h" link set "${tag}${h}0" up && ip -n "$ns_srv" link set "${tag}${h}1" up || return 1
  done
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
  on srv smbd --foreground -s "$W/samba/smb.conf" >"$W/logs/smbd.log" 2>&1 &

  # sshd wants its privilege separation folder /run/sshd: it gets a /run of its own.
  ssh-keygen -q -t ed25519 -N '' -f "$W/ssh/host_key" && ssh-keygen -q -t ed25519 -N '' -f "$W/ssh/id" || return 1
  cp "$W/ssh/id.pub" "$W/ssh/authorized_keys"
  cat >"$W/ssh/sshd_config" <<CONF
ListenAddress 10.214.1.1
ListenAddress 10.214.2.1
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
  on srv unshare --mount --propagation private sh -c \
    'mount -t tmpfs -o mode=755 tmpfs /run && mkdir -m 755 /run/sshd && exec "$(command -v sshd)" -D -e -f "$1"' \
    sshd "$W/ssh/sshd_config" >"$W/logs/sshd.log" 2>&1 &
  for h in a b; do
    wait_for 20 on "$h" bash -c "exec 3<>/dev/tcp/$(server_ip "$h")/445" || { log "smbd is not reachable"; cat "$W/logs/smbd.log"; return 1; }
    wait_for 20 on "$h" bash -c "exec 3<>/dev/tcp/$(server_ip "$h")/22" || { log "sshd is not reachable"; cat "$W/logs/sshd.log"; return 1; }
  done

  for h in a b; do
    # smbnetfs reads its configuration from $HOME/.smb: one home per host.
    mkdir -p "$W/smbhome-$h/.smb" "$W/mnt/smb-$h" "$W/mnt/ssh-$h"
    cat >"$W/smbhome-$h/.smb/smbnetfs.conf" <<CONF
auth "$tag$h" "$password"
smb_query_browsers "false"
use_libsecret "false"
host $(server_ip "$h") visible=true
CONF
    chmod 600 "$W/smbhome-$h/.smb/smbnetfs.conf"
    printf '[global]\n  workgroup = WORKGROUP\n  client min protocol = SMB2_02\n' >"$W/smbhome-$h/.smb/smb.conf"
    HOME="$W/smbhome-$h" on "$h" smbnetfs "$W/mnt/smb-$h" -f -o "$smbnetfs_opts" >"$W/logs/smbnetfs-$h.log" 2>&1 &
    on "$h" sshfs "$tag$h@$(server_ip "$h"):$(export_dir ssh)" "$W/mnt/ssh-$h" -f \
      -o "IdentityFile=$W/ssh/id,StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null,LogLevel=ERROR,$sshfs_opts" \
      >"$W/logs/sshfs-$h.log" 2>&1 &
  done
  for h in a b; do
    wait_for 30 test -d "$(mount_path smb "$h" .)" || { log "smbnetfs on host$h is not up"; cat "$W/logs/smbnetfs-$h.log"; return 1; }
    wait_for 30 mountpoint -q "$W/mnt/ssh-$h" || { log "sshfs on host$h is not up"; cat "$W/logs/sshfs-$h.log"; return 1; }
  done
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
  if [ -z "$left" ]; then pass "$1 $2: nothing left on the server besides the chat's files"
  else fail "$1 $2: left on the server: $(echo "$left" | wc -l) entries: $(echo "$left" | head -5 | tr '\n' ' ')"; fi
}

# Prefixes every line read with the time it arrived.
stamp() { while IFS= read -r line; do printf '%s %s\n' "$(now)" "$line"; done; }

# Soak: SOAK clients dealt to hosta and hostb in turn, all on one chat folder.
soak() { # FS
  local fs="$1" clients=6 d="$W/$1-soak" i h rc failed=0
  mkdir -p "$d/runtime" && chmod 700 "$d/runtime"
  for ((i = 0; i < clients; i++)); do mkdir -p "$d/home-$i"; done
  fresh_share "$fs" soak || { fail "$fs soak: cannot lay out the chat folder"; return; }
  log "soak on $fs: $clients clients for $soak_seconds s, 3 on each host"
  local pids=()
  for ((i = 0; i < clients; i++)); do
    h=a
    [ $((i % 2)) -eq 1 ] && h=b
    HOME="$d/home-$i" QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 XDG_RUNTIME_DIR="$d/runtime" \
      on "$h" timeout --kill-after=5 $((soak_seconds + 90)) \
      "$bin/soak_client" run "$(mount_path "$fs" "$h" soak)" "$i" "$clients" "$soak_seconds" "$d/record-$i.tsv" \
      >"$d/out-$i.txt" 2>&1 &
    pids+=($!)
  done
  for ((i = 0; i < clients; i++)); do
    rc=0
    wait "${pids[$i]}" || rc=$?
    if [ "$rc" -ne 0 ]; then
      failed=$((failed + 1))
      log "  client $i (host$([ $((i % 2)) -eq 1 ] && echo b || echo a)) exit $rc:"
      grep -v '^QStandardPaths\|propagateSizeHints' "$d/out-$i.txt" | head -5 | sed 's/^/    /'
    fi
  done
  # Checked on the server's own disk: what the share really holds.
  rc=0
  "$bin/soak_client" check "$(export_dir "$fs")/soak" "$d"/record-*.tsv >"$d/check.txt" 2>&1 || rc=$?
  grep -v '^QStandardPaths' "$d/check.txt" | tail -15 | sed 's/^/  /'
  local summary errors
  summary="$(grep -o 'operations: [0-9]*.*lost = [0-9]*, surplus = [0-9]*' "$d/check.txt" | tail -1)"
  errors="$(cat "$d"/record-*.tsv 2>/dev/null | grep -c '^fail')"
  if [ "$rc" -eq 0 ] && [ "$failed" -eq 0 ] && [ -n "$summary" ]; then
    pass "$fs soak: $summary, client errors 0"
  else
    fail "$fs soak: ${summary:-no figures}, client errors $errors, clients that failed $failed"
  fi
  check_clean "$fs" soak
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
    sleep "$(awk -v t="$t_locked" -v k="$k" -v n="$(now)" 'BEGIN { s = t + k - n; print (s > 0 ? s : 0) }')"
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
  local early=0 refused=0 got line
  for k in 2 4 6 8; do
    got="$(awk '$2 == "locked" { print $1 }' "$d/b$k.txt")"
    if [ -z "$got" ] || ! grep -q '^exit 0$' "$d/b$k.txt"; then
      refused=$((refused + 1))
      line="$(grep -v '^exit' "$d/b$k.txt" | cut -d' ' -f2- | head -1)"
      log "  hostb try at $k s failed: $line"
    elif awk -v g="$got" -v t="$t_locked" -v h="$hold_ms" 'BEGIN { exit !(g - t < h / 1000) }'; then
      early=$((early + 1))
      log "  hostb try at $k s GOT THE LOCK while hosta held it, at $(elapsed "$t_locked" "$got") s"
    else
      log "  hostb try at $k s got the lock at $(elapsed "$t_locked" "$got") s, after hosta let it go"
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

# razeve-share check on each host's mount: the folder and the mount's probe (mkdir of an
# existing name, rename without replace, append at the true end, fresh sizes) pass.
mount_probe() { # FS
  local h out
  fresh_share "$1" probe
  for h in a b; do
    if out="$(on "$h" "$bin/razeve-share" check "$(mount_path "$1" "$h" probe)" 2>&1)"; then
      pass "$1 host$h: razeve-share check and its mount probe pass"
    else
      fail "$1 host$h: razeve-share check: $out"
    fi
  done
  check_clean "$1" probe
}

# Soak, held lock and race on one file system; the report goes to its own log.
store_phases() { # FS
  local t0=$SECONDS
  soak "$1"
  log "lock held on $1: hosta holds it 10 s, hostb tries at 2, 4, 6, 8 s"
  lock_held "$1"
  log "lock race on $1: 2 + 2 processes x 20"
  lock_race "$1"
  log "store phases on $1: $((SECONDS - t0)) s"
}

# --- The real program on each host ------------------------------------------------------

# gui_* helpers take the file system and the host; X runs CMD against that host's display.
X() { local fs="$1" h="$2"; shift 2; DISPLAY="$(cat "$W/$fs-gui/display-$h")" on "$h" "$@"; }
find_window() { # FS HOST REGEX: the id of a visible window whose title matches, within 60 s
  local id until=$((SECONDS + 60))
  while [ "$SECONDS" -lt "$until" ]; do
    id="$(X "$1" "$2" xdotool search --onlyvisible --name "$3" 2>/dev/null | head -1)"
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.2
  done
  return 1
}
# A click at the centre of a control of a window: left, top, width, height as laid out.
click_control() { # FS HOST WINDOW LEFT TOP WIDTH HEIGHT
  local fs="$1" h="$2" win="$3" X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(X "$fs" "$h" xdotool getwindowgeometry --shell "$win")"
  X "$fs" "$h" xdotool windowfocus --sync "$win"
  X "$fs" "$h" xdotool mousemove --sync $((X + $4 + $6 / 2)) $((Y + $5 + $7 / 2)) click 1
  sleep 0.3
}
type_into() { # FS HOST TEXT: replaces the focused line's text
  X "$1" "$2" xdotool key ctrl+a
  X "$1" "$2" xdotool type --delay 15 "$3"
  sleep 0.2
}
# A digest of the chat view's pixels (the main window fills the screen from its top left).
view_digest() { X "$1" "$2" import -window root -crop 761x585+32+18 rgb:- 2>/dev/null | md5sum | cut -c1-32; }

gui_start() { # FS HOST: Xvfb and razeve-chat on HOST, registered and logged in as user$HOST
  local fs="$1" h="$2" g="$W/$1-gui" display win reg login
  mkdir -p "$g/run-$h" "$g/home-$h" && chmod 700 "$g/run-$h"
  # -displayfd: the server picks a free display itself and writes its number.
  on "$h" Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$g/displayfd-$h" >"$g/xvfb-$h.log" 2>&1 &
  wait_for 20 grep -q '[0-9]' "$g/displayfd-$h" || { fail "$fs gui: no X server on host$h"; return 1; }
  display=":$(tr -dc 0-9 <"$g/displayfd-$h")"
  echo "$display" >"$g/display-$h"
  (cd "$(mount_path "$fs" "$h" gui)" && HOME="$g/home-$h" DISPLAY="$display" QT_QPA_PLATFORM=xcb \
    LC_ALL=C.UTF-8 XDG_RUNTIME_DIR="$g/run-$h" exec nsenter --net="/run/netns/$tag-$h" --uts="$W/ns/uts-$h" \
    "$bin/razeve-chat") >"$g/client-$h.log" 2>&1 &
  echo $! >"$g/client-$h.pid"
  reg="$(find_window "$fs" "$h" '^Вход пользователя в Чат')" || { fail "$fs gui: no registration window on host$h"; return 1; }
  sleep 0.5
  click_control "$fs" "$h" "$reg" 8 16 209 21 && type_into "$fs" "$h" "user$h"         # E1 name
  click_control "$fs" "$h" "$reg" 8 48 209 21 && type_into "$fs" "$h" "pw$h"           # E2 password
  click_control "$fs" "$h" "$reg" 8 80 209 21 && type_into "$fs" "$h" "home $h"       # E3
  click_control "$fs" "$h" "$reg" 8 112 209 21 && type_into "$fs" "$h" "$h@example"    # E4
  click_control "$fs" "$h" "$reg" 8 144 209 129 && X "$fs" "$h" xdotool type "about $h" # M1 empties itself
  click_control "$fs" "$h" "$reg" 224 152 233 21 && type_into "$fs" "$h" "fine"        # CB rating
  click_control "$fs" "$h" "$reg" 224 16 233 57                                        # Button2
  win="$(find_window "$fs" "$h" '^Razeve-Chat  \(')" || { fail "$fs gui: no chat window on host$h"; return 1; }
  login="$(find_window "$fs" "$h" '^Смена пользователя$')" || { fail "$fs gui: no login window on host$h"; return 1; }
  sleep 0.5
  click_control "$fs" "$h" "$login" 0 40 353 21 && X "$fs" "$h" xdotool type "user$h"   # name empties itself
  click_control "$fs" "$h" "$login" 0 120 353 21 && X "$fs" "$h" xdotool type "pw$h"    # pas too
  click_control "$fs" "$h" "$login" 8 152 137 81                                      # OK
  sleep 1
  # No window manager: the main window is made to fill the screen, as a maximised one does.
  X "$fs" "$h" xdotool windowmove --sync "$win" 0 0
  X "$fs" "$h" xdotool windowsize --sync "$win" 1280 1024
  sleep 0.5
  click_control "$fs" "$h" "$win" 32 658 985 21    # M3 (below the menu bar): announces the nickname
  echo "$win" >"$g/window-$h"
}

# One message from host FROM; the time until it is in the file and on host TO's screen.
deliver() { # FS FROM TO ROUND
  local fs="$1" from="$2" to="$3" g="$W/$1-gui" msg before t0 t_file="" t_view="" until
  msg="ping-$fs-$4-$from-$RANDOM"
  # A still view first: the digest taken must not change by itself.
  before="$(view_digest "$fs" "$to")"
  until=$((SECONDS + 10))
  while sleep 0.6; [ "$(view_digest "$fs" "$to")" != "$before" ] && [ "$SECONDS" -lt "$until" ]; do
    before="$(view_digest "$fs" "$to")"
  done
  click_control "$fs" "$from" "$(cat "$g/window-$from")" 32 658 985 21
  X "$fs" "$from" xdotool type --delay 5 "$msg"
  t0="$(now)"
  X "$fs" "$from" xdotool mousemove --sync 904 542 click 1     # B1 "Отправить"
  until=$((SECONDS + 20))
  while [ "$SECONDS" -lt "$until" ] && { [ -z "$t_file" ] || [ -z "$t_view" ]; }; do
    [ -z "$t_file" ] && grep -qa "$msg" "$(export_dir "$fs")/gui/text.fil" 2>/dev/null && t_file="$(now)"
    [ -z "$t_view" ] && [ "$(view_digest "$fs" "$to")" != "$before" ] && t_view="$(now)"
    sleep 0.02
  done
  local in_file=never on_screen=never
  [ -n "$t_file" ] && in_file="$(elapsed "$t0" "$t_file")"
  [ -n "$t_view" ] && on_screen="$(elapsed "$t0" "$t_view")"
  log "  host$from -> host$to: in the file after $in_file s, in host$to's view after $on_screen s"
  if [ -n "$t_file" ] && [ -n "$t_view" ] && awk -v s="$on_screen" 'BEGIN { exit !(s <= 1.0) }'; then
    pass "$fs delivery host$from -> host$to in $on_screen s"
  else
    fail "$fs delivery host$from -> host$to: in the file after $in_file s, on the screen after $on_screen s"
  fi
}

gui() { # FS
  local fs="$1" g="$W/$1-gui" h r
  mkdir -p "$g"
  fresh_share "$fs" gui || { fail "$fs gui: cannot lay out the chat folder"; return; }
  log "real clients on $fs: razeve-chat on hosta and on hostb"
  for h in a b; do gui_start "$fs" "$h" || { X "$fs" "$h" import -window root "$g/failure-$h.png"; return; }; done
  sleep 2
  for r in 1 2; do
    deliver "$fs" a b "$r"
    deliver "$fs" b a "$r"
  done
  for h in a b; do
    X "$fs" "$h" import -window root "$g/end-$h.png" 2>/dev/null
    X "$fs" "$h" xdotool search --onlyvisible --name '^Razeve-Chat$' >/dev/null 2>&1 \
      && fail "$fs gui: an error box is on host$h's screen"
    kill -0 "$(cat "$g/client-$h.pid")" 2>/dev/null || fail "$fs gui: the client on host$h ended"
  done
  for h in a b; do
    kill "$(cat "$g/client-$h.pid")" 2>/dev/null
    wait "$(cat "$g/client-$h.pid")" 2>/dev/null
  done
  check_clean "$fs" gui
}

# --- The run ----------------------------------------------------------------------------
up || { log "netshare: setting up failed"; exit 1; }
: >"$W/failures"
# Runs PHASE for every file system at once (their servers' folders are separate), then
# prints their reports one after the other.
side_by_side() { # PHASE
  local fs pids=()
  for fs in $file_systems; do
    "$1" "$fs" >"$W/logs/$1-$fs.txt" 2>&1 &
    pids+=($!)
  done
  wait "${pids[@]}"
  for fs in $file_systems; do cat "$W/logs/$1-$fs.txt"; done
}
for phase in ${NETSHARE_PHASES:-mount_probe store_phases gui}; do side_by_side "$phase"; done

log "netshare: $((SECONDS - started)) s in all"
if [ -s "$W/failures" ]; then
  log "netshare FAILED:"
  sed 's/^/  /' "$W/failures"
  exit 1
fi
log "netshare passed"
