#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# End to end across a network: the real TolvaneDesktop on one host and tolvane-send on
# another, two network namespaces joined by a veth pair (10.213.7.1 and 10.213.7.2). The
# client is given no address: it finds the desktop by broadcast, lists it by name, and its
# strokes show on the desktop's window under Xvfb. Then the desktop's host drops every probe
# to its discovery port, as a flood starves the replies: a list finds nothing, and given the
# address the client still clears and draws over TCP. Traffic stays between the two hosts.
# Usage: lan_e2e.sh DESKTOP SEND RENDER RECORDING. Exits 77 (skip) without root or Xvfb.
set -euo pipefail
desktop=$1 send=$2 render=$3 recording=$4
here=$(cd "$(dirname "$0")" && pwd)
source "$here/xvfb-lib.sh"

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: network namespaces need root" >&2
  exit "$cSkipCode"
fi
command -v ip >/dev/null || { echo "SKIP: ip (iproute2) is not installed" >&2; exit "$cSkipCode"; }

nsDesk="tvdesk$$"
nsClient="tvclient$$"
fNamespaces=""
lan_cleanup() {
  xvfb_cleanup
  local ns
  for ns in $fNamespaces; do ip netns del "$ns" 2>/dev/null || true; done
}
if ! ip netns add "$nsDesk" 2>/dev/null; then
  echo "SKIP: cannot make network namespaces here" >&2
  exit "$cSkipCode"
fi
fNamespaces="$nsDesk"
ip netns add "$nsClient"
fNamespaces="$nsDesk $nsClient"
trap lan_cleanup EXIT
ip link add "vd$$" netns "$nsDesk" type veth peer name "vc$$" netns "$nsClient"
ip -n "$nsDesk" addr add 10.213.7.1/24 broadcast 10.213.7.255 dev "vd$$"
ip -n "$nsClient" addr add 10.213.7.2/24 broadcast 10.213.7.255 dev "vc$$"
for ns in "$nsDesk" "$nsClient"; do
  ip -n "$ns" link set lo up
done
ip -n "$nsDesk" link set "vd$$" up
ip -n "$nsClient" link set "vc$$" up

xvfb_start 1280x800
trap lan_cleanup EXIT # xvfb_start set its own
log="$fWorkDir/desktop.log"
surface="$fWorkDir/surface.png"
reference="$fWorkDir/reference.png"
fail() { e2e_fail lan_e2e "$log" "$*" "$surface"; }

# The X server's socket file is reachable from the namespace; its abstract socket is not.
ip netns exec "$nsDesk" env DISPLAY="$DISPLAY" COMPUTERNAME="LAN Desk" "$desktop" --open-board >"$log" 2>&1 &
track_pid $!
wid=$(wait_for_window "Tolvane Desktop" 15) || fail "no window titled \"Tolvane Desktop\""

in_client() { ip netns exec "$nsClient" "$@"; }
listed() { [ "$(in_client "$send" --list --timeout 1)" = "LAN Desk	10.213.7.1:47801" ]; }
wait_until 20 listed || fail "broadcast discovery from the client host listed \"$(in_client "$send" --list --timeout 1 || true)\""

in_client "$send" --name "LAN Desk" --quiet "$recording" || fail "tolvane-send across the veth failed"
read -r _ _ w h < <(window_geometry "$wid")
"$render" "$recording" --size "${w}x$((h - cBarHeight))" -o "$reference"
shows_reference() { surface_shot "$wid" "$surface" && surface_matches "$surface" "$reference"; }
wait_until 10 shows_reference ||
  fail "the surface differs from tolvane-render in $(differing_pixels "$surface" "$reference") pixels"

# Probes to 47800 go nowhere on the desktop's host, before any socket sees them; TCP passes.
ip -n "$nsDesk" rule add pref 10 ipproto udp dport 47800 blackhole
ip -n "$nsDesk" rule add pref 20 lookup local
ip -n "$nsDesk" rule del pref 0
status=0
in_client "$send" --list --host 10.213.7.1 --no-broadcast --timeout 1 >/dev/null 2>"$fWorkDir/list.err" || status=$?
[ "$status" -eq 4 ] || fail "with probes dropped, --list ended with $status, not 4: $(cat "$fWorkDir/list.err")"
blank="$fWorkDir/blank.png"
: >"$fWorkDir/empty.rec"
"$render" "$fWorkDir/empty.rec" --size "${w}x$((h - cBarHeight))" -o "$blank"
in_client "$send" --host 10.213.7.1 --no-broadcast --timeout 1 --unpair || fail "--unpair over TCP failed"
shows_blank() { surface_shot "$wid" "$surface" && surface_matches "$surface" "$blank"; }
wait_until 10 shows_blank ||
  fail "after --unpair over TCP the surface differs from a blank one in $(differing_pixels "$surface" "$blank") pixels"
in_client "$send" --host 10.213.7.1 --no-broadcast --timeout 1 --quiet "$recording" || fail "sending over TCP failed"
wait_until 10 shows_reference ||
  fail "after sending over TCP the surface differs from tolvane-render in $(differing_pixels "$surface" "$reference") pixels"
echo "PASS: found by broadcast on another host, drawn on its window; with its discovery silent, cleared and drawn over TCP"
