#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Soak: the real desktop on Xvfb under a mix of hostile peers for about a minute (on the link:
# pingers, silent and trickling connections, a discovery flood, hoarders, live ink as wide as
# can be; on the page's port: idle connections from many hosts, a trickled head, an endless
# body) while four honest tolvane-send clients play their recordings to it, a fresh
# connection per round, and an honest browser loads the page every few seconds. Then every
# honest send and page load must have ended well, the surface must show what tolvane-render
# makes of all honest actions, and the desktop's resident memory must have stayed within
# cMemoryBound MiB over what it used before the attack.
# Usage: soak_e2e.sh DESKTOP SEND RENDER SOAK_PEERS. Exits 77 (skip) only when Xvfb is missing.
set -euo pipefail
desktop=$1 send=$2 render=$3 peers=$4
here=$(cd "$(dirname "$0")" && pwd)
source "$here/xvfb-lib.sh"

cAttackSeconds=55
cClients=4
cRounds=4
cRows=40
# Queued resources (64 MiB in all) plus one partial 8 MiB frame per session (16), with room
# for the allocator: see docs/protocol.md.
cMemoryBound=320
# Only read by sanitizer builds: the bound is on the desktop's memory, not on the freed blocks
# AddressSanitizer holds back (256 MiB by default), which TLS sessions' churn fills.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=16"

xvfb_start 1280x800
log="$fWorkDir/desktop.log"
surface="$fWorkDir/surface.png"
reference="$fWorkDir/reference.png"

fail() { e2e_fail soak_e2e "$log" "$*" "$surface" "$reference"; }

rss_mib() { awk '/^VmRSS:/ { print int($2 / 1024) }' "/proc/$1/status" 2>/dev/null || echo 0; }

COMPUTERNAME="Soak Desk" "$desktop" --open-board >"$log" 2>&1 &
desktop_pid=$!
track_pid $desktop_pid
wid=$(wait_for_window "Tolvane Desktop" 10) || fail "no window titled \"Tolvane Desktop\""
listens() { "$send" --list --no-broadcast --timeout 1 >/dev/null 2>&1; }
wait_until 10 listens || fail "the desktop does not answer on its ports (another one running?)"
baseline=$(rss_mib $desktop_pid)

"$peers" recordings "$fWorkDir" $cClients $cRounds $cRows || fail "could not write the recordings"
"$peers" attack $cAttackSeconds >"$fWorkDir/attack.log" 2>&1 &
attack_pid=$!
track_pid $attack_pid
sleep 3

# Each honest client plays its rounds one after the other, each a new connection.
for client in $(seq 0 $((cClients - 1))); do
  (
    for round in $(seq 0 $((cRounds - 1))); do
      if ! "$send" --no-broadcast --quiet --timeout 3 "$fWorkDir/client-$client-$round.rec" \
        2>>"$fWorkDir/client-$client.err"; then
        echo "client $client round $round: exit $?" >>"$fWorkDir/failures"
      fi
      sleep $((cAttackSeconds / (cRounds + 1)))
    done
  ) &
  track_pid $!
  clients="${clients:-} $!"
done

# An honest browser: the page's head within 3 s, from 127.0.0.1, which no hostile peer uses.
page_loads() {
  timeout 3 bash -c 'exec 3<>/dev/tcp/127.0.0.1/47802 &&
    printf "GET / HTTP/1.1\r\nHost: 127.0.0.1:47802\r\nConnection: close\r\n\r\n" >&3 &&
    head -c 12 <&3' 2>/dev/null | grep -q "^HTTP/1.1 200"
}

peak=$baseline
tick=0
while kill -0 $attack_pid 2>/dev/null; do
  now=$(rss_mib $desktop_pid)
  [ "$now" -gt "$peak" ] && peak=$now
  kill -0 $desktop_pid 2>/dev/null || fail "the desktop died"
  if [ $((tick++ % 5)) = 4 ] && ! page_loads; then
    echo "page load at ${tick} s: no answer within 3 s" >>"$fWorkDir/failures"
  fi
  sleep 1
done
wait $attack_pid || fail "the hostile peers did not run: $(cat "$fWorkDir/attack.log")"
# shellcheck disable=SC2086
wait $clients
cat "$fWorkDir/attack.log"
echo "desktop memory: $baseline MiB before the attack, at most $peak MiB during it"

if [ -s "$fWorkDir/failures" ]; then
  cat "$fWorkDir/failures" "$fWorkDir"/client-*.err >&2
  fail "honest sends failed"
fi
[ $((peak - baseline)) -le $cMemoryBound ] || fail "the desktop grew by $((peak - baseline)) MiB, over $cMemoryBound"

read -r _ _ w h < <(window_geometry "$wid")
"$render" "$fWorkDir/all.rec" --size "${w}x$((h - cBarHeight))" -o "$reference" || fail "tolvane-render failed"
shows_reference() { surface_shot "$wid" "$surface" && surface_matches "$surface" "$reference"; }
wait_until 10 shows_reference ||
  fail "the surface differs from tolvane-render in $(differing_pixels "$surface" "$reference") pixels"
cp "$surface" "$PWD/soak_e2e-surface.png"
echo "PASS: $cClients honest clients, $((cClients * cRounds)) sends each acknowledged, every page load answered, the picture as rendered, memory bounded"
