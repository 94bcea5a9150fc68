# shellcheck shell=bash
# Network of the network-share test: namespaces, a switch, added delay and cuts.
# Sourced by netshare.sh; needs $W (the run's work folder) and $tag (unique per run).
#
# Hosts srv, a and b are network namespaces "$tag-srv", "$tag-a", "$tag-b" on one subnet,
# each linked by a veth pair to the bridge "br0" of the wire namespace "$tag-w". A delay
# moves a client host's port from br0 to a bridge of its own whose other port is a tap
# device of a vde hub; wirefilter joins that hub to a second tap device on br0 and holds
# every frame back in both directions. A cut drops the host's frames on the bridges.

net_ns_w="$tag-w"
net_subnet=10.214.0
net_hosts="srv a b"

net_ip() { case "$1" in srv) echo "$net_subnet.1" ;; a) echo "$net_subnet.2" ;; b) echo "$net_subnet.3" ;; esac; }
net_ns() { echo "$tag-$1"; }
net_wire() { nsenter --net="/run/netns/$net_ns_w" "$@"; }

# Makes the four namespaces, the bridge and the links, with static neighbour entries so
# that no address resolution has to cross a delayed or cut link.
net_up() {
  local h mac
  ip netns add "$net_ns_w" && ip -n "$net_ns_w" link set lo up || return 1
  ip -n "$net_ns_w" link add br0 type bridge && ip -n "$net_ns_w" link set br0 up || return 1
  for h in $net_hosts; do
    ip netns add "$(net_ns "$h")" && ip -n "$(net_ns "$h")" link set lo up || return 1
    ip link add eth0 netns "$(net_ns "$h")" type veth peer name "p-$h" netns "$net_ns_w" || return 1
    ip -n "$(net_ns "$h")" addr add "$(net_ip "$h")/24" dev eth0
    ip -n "$(net_ns "$h")" link set eth0 up
    ip -n "$net_ns_w" link set "p-$h" master br0 up || return 1
  done
  for h in $net_hosts; do
    mac="$(ip -n "$(net_ns "$h")" -br link show eth0 | awk '{ print $3 }')"
    for o in $net_hosts; do
      [ "$o" = "$h" ] || ip -n "$(net_ns "$o")" neigh replace "$(net_ip "$h")" lladdr "$mac" dev eth0 nud permanent
    done
  done
}

# net_delay HOST MS [JITTER]: the host's link holds frames back MS (+- JITTER) ms each way.
net_delay() {
  local h="$1" ms="$2" jitter="${3:-0}" d="$W/vde-$1" until
  mkdir -p "$d"
  net_wire ip tuntap add dev "ta-$h" mode tap && net_wire ip tuntap add dev "tb-$h" mode tap || return 1
  net_wire ip link add "bd-$h" type bridge && net_wire ip link set "bd-$h" up || return 1
  net_wire ip link set "ta-$h" master "bd-$h" up && net_wire ip link set "tb-$h" master br0 up || return 1
  net_wire vde_switch --daemon --hub --tap "ta-$h" --sock "$d/switch" </dev/null >"$d/switch.log" 2>&1 || return 1
  net_wire setsid -f sh -c "sleep infinity | exec wirefilter -v '$d/switch:tap://tb-$h' -d '$ms+$jitter'" \
    </dev/null >"$d/wirefilter.log" 2>&1
  # Both taps have a carrier once their programs hold them.
  until=$((SECONDS + 10))
  while net_wire ip link show "ta-$h" | grep -q NO-CARRIER || net_wire ip link show "tb-$h" | grep -q NO-CARRIER; do
    [ "$SECONDS" -ge "$until" ] && { cat "$d"/*.log; return 1; }
    sleep 0.1
  done
  net_wire ip link set "p-$h" nomaster && net_wire ip link set "p-$h" master "bd-$h"
}

# net_cut HOST / net_heal HOST: no frame to or from the host passes, then all do again.
net_cut() {
  net_wire nft -f - <<NFT
table bridge cut-$1 {
  chain forward {
    type filter hook forward priority 0; policy accept;
    iifname "p-$1" drop
    oifname "p-$1" drop
  }
}
NFT
}
net_heal() { net_wire nft delete table bridge "cut-$1"; }

# Removes the namespaces; the caller has ended their processes first.
net_down() {
  local h
  for h in $net_hosts w; do [ -e "/run/netns/$tag-$h" ] && ip netns del "$tag-$h"; done
}
