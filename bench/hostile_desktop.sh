#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Attacks on the real desktop: each starts tolvane-desktop afresh on Xvfb, attacks it from
# many loopback addresses (bench_hostile_desktop) and prints one line with its figure. Runs
# in a network namespace of its own that holds only a loopback, so it needs root: no desktop
# or test elsewhere on this machine is reached, nor any other host.
# Usage: hostile_desktop.sh BUILD-DIR [ATTACK...]   (attacks 1 to 10; all without any)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${TOLVANE_OWN_LOOPBACK:-}" ]; then
  unshare --net true 2>/dev/null || { echo "hostile_desktop.sh: needs a network namespace of its own (run as root)" >&2; exit 1; }
  exec "$here/../tests/support/own-loopback.sh" "$0" "$@"
fi
build=$(cd "$1" && pwd)
shift
attacks=${*:-1 2 3 4 5 6 7 8 9 10}
desktop=$build/app/tolvane-desktop
send=$build/client/send/tolvane-send
hostile=$build/bench/bench_hostile_desktop
recording=$here/../tests/e2e/data/strokes.rec
source "$here/../tests/e2e/xvfb-lib.sh"

cScreen=1280x800
cCode=135790
# The attackers hold more than a thousand sockets; the desktop gets its own limits below.
ulimit -n "$(ulimit -Hn)"

xvfb_start $cScreen
now_ms() { date +%s%3N; }
rss_mib() { awk '/^VmRSS:/ { print int($2 / 1024) }' "/proc/$1/status" 2>/dev/null || echo 0; }
seconds_since() { awk -v from="$1" -v to="$(now_ms)" 'BEGIN { printf "%.1f", (to - from) / 1000 }'; }
alive() { kill -0 "$desktop_pid" 2>/dev/null; }
listens() { "$send" --list --no-broadcast --timeout 1 >/dev/null 2>&1; }
page_loads() {
  timeout 3 bash -c 'exec 3<>/dev/tcp/127.0.0.1/47802 &&
    printf "GET / HTTP/1.1\r\nHost: 127.0.0.1:47802\r\nConnection: close\r\n\r\n" >&3 &&
    head -c 12 <&3' 2>/dev/null | grep -q "^HTTP/1.1 200"
}

desktop_pid=""
runs=0
# A fresh desktop with a config folder of its own, its open files limited to 1,024 with
# ULIMIT-OPTIONS (-Sn: the soft limit only, -n: both): start_desktop [--limits OPTIONS] ARGS…
start_desktop() {
  local limits=-Sn
  if [ "${1:-}" = --limits ]; then limits=$2; shift 2; fi
  stop_desktop
  runs=$((runs + 1))
  config=$fWorkDir/config-$runs
  mkdir -p "$config"
  log=$fWorkDir/desktop-$runs.log
  # shellcheck disable=SC2086
  (ulimit $limits 1024 || exit 1; XDG_CONFIG_HOME=$config COMPUTERNAME="Hostile Desk" exec "$desktop" "$@") >"$log" 2>&1 &
  desktop_pid=$!
  track_pid "$desktop_pid"
  started_ms=$(now_ms)
  wid=$(wait_for_window "Tolvane Desktop" 30) || { echo "no window: $(tail -n 5 "$log")" >&2; return 1; }
  window_ms=$(($(now_ms) - started_ms))
  wait_until 15 listens || { echo "the desktop does not answer on its ports" >&2; return 1; }
}
stop_desktop() {
  [ -n "$desktop_pid" ] || return 0
  kill "$desktop_pid" 2>/dev/null || true
  wait "$desktop_pid" 2>/dev/null || true
  desktop_pid=""
}
survived() { alive && echo "survived" || echo "DIED ($(tail -n 1 "$log"))"; }

# --- 1 ---------------------------------------------------------------------------------------
attack_1() {
  start_desktop
  "$hostile" guess 60 1024
}

# --- 2 ---------------------------------------------------------------------------------------
attack_2() {
  start_desktop --pairing-code $cCode
  local honest=$fWorkDir/honest-2 device before after
  mkdir -p "$honest"
  XDG_CONFIG_HOME=$honest "$send" --no-broadcast --quiet --code $cCode "$recording" || { echo "2: the honest device was not admitted"; return; }
  device=$(grep -o '"device": *"[0-9a-f]*"' "$honest/tolvane/admission.json" | grep -o '[0-9a-f]\{32\}')
  "$hostile" stranger "$device" $cCode || true
  if XDG_CONFIG_HOME=$honest "$send" --no-broadcast --quiet "$recording" 2>"$fWorkDir/honest-2.err"; then
    echo "2 the honest device draws afterwards: yes (every action acknowledged, no code asked)"
  else
    echo "2 the honest device draws afterwards: NO ($(cat "$fWorkDir/honest-2.err"))"
  fi
}

# --- 3 ---------------------------------------------------------------------------------------
attack_3() {
  local kind before peak now pid out toggler
  for kind in ${HOSTILE_FLOODS:-connect-noread connect-read resource-noread admit-noread admit-read http-header http-body post-1g}; do
    start_desktop
    sleep 1
    before=$(rss_mib "$desktop_pid")
    peak=$before
    "$hostile" flood $kind 30 >"$fWorkDir/flood.out" 2>&1 &
    pid=$!
    # The window's thread meanwhile: a click on "Full Screen" 15 s into the flood.
    (sleep 15; toggle_times >"$fWorkDir/toggle.out") &
    toggler=$!
    while kill -0 $pid 2>/dev/null; do
      now=$(rss_mib "$desktop_pid")
      [ "$now" -gt "$peak" ] && peak=$now
      sleep 0.25
    done
    wait $pid || true
    sleep 10
    wait $toggler || true
    out=$(tr '\n' ' ' <"$fWorkDir/flood.out")
    echo "3 memory, $kind for 30 s: $before MiB before, at most $peak MiB during, $(rss_mib "$desktop_pid") MiB 10 s after; $(survived); $out; window at 15 s: $(cat "$fWorkDir/toggle.out")"
  done
}

# --- 4 ---------------------------------------------------------------------------------------
attack_4() {
  local limits from
  for limits in -Sn -n; do
    start_desktop --limits "$limits"
    local soft hard
    soft=$(awk '/Max open files/ { print $4 }' "/proc/$desktop_pid/limits")
    hard=$(awk '/Max open files/ { print $5 }' "/proc/$desktop_pid/limits")
    page_loads && pre=yes || pre=no
    "$hostile" idle 1100 15 >"$fWorkDir/idle.out" 2>&1 &
    local pid=$! during
    sleep 5
    page_loads && during=yes || during=no
    wait $pid || true
    out=$(cat "$fWorkDir/idle.out")
    from=$(now_ms)
    if wait_until 120 page_loads; then
      back="GET / answered again $(seconds_since "$from") s after they left"
    else
      back="GET / NOT answered within 120 s after they left"
    fi
    echo "4 file handles (desktop's limit soft $soft, hard $hard; GET / before: $pre, at 5 s among them: $during): $out; $back; $(survived)"
  done
}

# --- 5 ---------------------------------------------------------------------------------------
attack_5() {
  start_desktop --pairing-code $cCode
  "$hostile" pushed 60 $cCode
  echo "5 desktop: $(survived)"
}

# --- 6 ---------------------------------------------------------------------------------------
attack_6() {
  start_desktop
  "$hostile" asks 62 50 >"$fWorkDir/asks.out" 2>&1 &
  local pid=$! round from code said
  sleep 1
  for round in 1 2 3 4 5 6; do
    mkdir -p "$fWorkDir/fresh-6-$round"
    from=$(now_ms)
    code=0
    XDG_CONFIG_HOME=$fWorkDir/fresh-6-$round "$send" --no-broadcast --host 127.0.0.1 --quiet "$recording" \
      2>"$fWorkDir/fresh.err" || code=$?
    said=$(tr '\n' ' ' <"$fWorkDir/fresh.err")
    case "$said" in
      *"asks for the code"*) verdict="got a code" ;;
      *) verdict="NO CODE" ;;
    esac
    echo "6 honest new device at $((round * 10 - 9)) s: $verdict after $(seconds_since "$from") s (exit $code: $said)"
    sleep "$(awk -v took="$(seconds_since "$from")" 'BEGIN { t = 10 - took; print (t > 0 ? t : 0) }')"
  done
  wait $pid || true
  echo "6 $(cat "$fWorkDir/asks.out")"
}

# --- 7 ---------------------------------------------------------------------------------------
attack_7() {
  start_desktop
  "$hostile" probes 30 400 4 >"$fWorkDir/probes.out" 2>&1 &
  local pid=$! found=0 i from tries=""
  from=$(now_ms)
  sleep 2
  for i in 1 2 3 4 5; do
    if "$send" --list --no-broadcast --host 127.0.0.1 2>/dev/null | grep -q "Hostile Desk"; then
      found=$((found + 1))
      tries="$tries found at $(seconds_since "$from") s,"
    else
      tries="$tries NOT found at $(seconds_since "$from") s,"
    fi
    sleep 3
  done
  wait $pid || true
  echo "7 discovery starved: $(cat "$fWorkDir/probes.out"); honest --list (2 s each) found the desktop $found times of 5:${tries%,}"
}

# --- 8 ---------------------------------------------------------------------------------------
is_full() { local w h; read -r _ _ w h < <(window_geometry "$wid"); [ "${w}x$h" = $cScreen ]; }
is_windowed() { ! is_full; }
# The time from a click on "Full Screen" until the window covers the screen, and from Escape
# until it is back; "no answer" after 60 s.
toggle_times() {
  local x y from there back
  read -r x y _ _ < <(window_geometry "$wid")
  from=$(now_ms)
  xdotool mousemove $((x + 44)) $((y + cBarHeight / 2)) click 1
  if wait_until 60 is_full; then there="$(seconds_since "$from") s"; else there="no answer in 60 s"; fi
  from=$(now_ms)
  xdotool key --window "$wid" Escape
  if wait_until 60 is_windowed; then back="$(seconds_since "$from") s"; else back="no answer in 60 s"; fi
  echo "full screen after $there, back after $back"
}
attack_8() {
  start_desktop --open-board
  sleep 1
  echo "8 window, no flood: $(toggle_times)"
  "$hostile" ink 30 30 360 >"$fWorkDir/ink.out" 2>&1 &
  local pid=$!
  sleep 5
  echo "8 window during live ink (360 points, width 2000, 30 a second): $(toggle_times)"
  sleep 5
  echo "8 window during live ink, later: $(toggle_times)"
  wait $pid || true
  local ended
  ended=$(now_ms)
  echo "8 window after the flood ended: $(toggle_times) (the first click $(seconds_since "$ended") s after)"
  echo "8 $(cat "$fWorkDir/ink.out"); $(survived)"
  "$hostile" ink 15 0 250000 >"$fWorkDir/ink.out" 2>&1 &
  pid=$!
  sleep 1.5
  echo "8 window after one ink message of 250,000 points at width 2000: $(toggle_times)"
  wait $pid || true
  echo "8 window after that peer left: $(toggle_times)"
  echo "8 $(cat "$fWorkDir/ink.out"); $(survived)"
  attack_8_asks
}

# The window's thread under ADMIT asks with fresh device ids from 32 reading strangers, on a
# desktop that asks for codes: one click 15 s into the 30 s flood, and how long it waits.
attack_8_asks() {
  start_desktop
  local pid sampler x y from peak
  "$hostile" flood admit-read 30 >/dev/null 2>&1 &
  pid=$!
  (peak=0; while sleep 0.25; do now=$(rss_mib "$desktop_pid"); [ "$now" -gt "$peak" ] && peak=$now && echo $peak >"$fWorkDir/peak"; done) &
  sampler=$!
  sleep 15
  read -r x y _ _ < <(window_geometry "$wid")
  from=$(now_ms)
  xdotool mousemove $((x + 44)) $((y + cBarHeight / 2)) click 1
  if wait_until 600 is_full; then
    answered="answered after $(seconds_since "$from") s"
  else
    answered="NOT answered within 600 s"
  fi
  wait $pid || true
  kill $sampler
  wait $sampler 2>/dev/null || true
  echo "8 window during ADMIT asks from 32 reading strangers (30 s, a desktop with a code): a click at 15 s $answered;" \
    "memory at most $(cat "$fWorkDir/peak") MiB, $(rss_mib "$desktop_pid") MiB then; $(survived)"
}

# --- 9 ---------------------------------------------------------------------------------------
upgrade_status() {
  local host=$1
  timeout 5 bash -c 'exec 3<>/dev/tcp/127.0.0.1/47802 &&
    printf "GET /socket HTTP/1.1\r\nHost: %s\r\nOrigin: http://%s\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n" "$0" "$0" >&3 &&
    head -n 1 <&3' "$host" 2>/dev/null | tr -d '\r' || true
}
attack_9() {
  start_desktop
  echo "9 DNS rebinding: upgrade with Host and Origin evil.example:47802 answered \"$(upgrade_status evil.example:47802)\"" \
    "(with Host 127.0.0.1:47802: \"$(upgrade_status 127.0.0.1:47802)\")"
}

# --- 10 --------------------------------------------------------------------------------------
# Starts the desktop with this config folder prepared by the caller; says in $took how long
# its window took.
start_with() {
  local dir=$1
  shift
  stop_desktop
  runs=$((runs + 1))
  log=$fWorkDir/desktop-$runs.log
  (XDG_CONFIG_HOME=$dir exec "$desktop" "$@") >"$log" 2>&1 &
  desktop_pid=$!
  track_pid "$desktop_pid"
  local from
  from=$(now_ms)
  if wid=$(wait_for_window "Tolvane Desktop" 30); then
    took="window after $(seconds_since "$from") s"
  else
    took="NO WINDOW within 30 s"
  fi
}
# What the desktop said on standard error, short: the run's folder left out.
said() { grep -v '^QStandardPaths' "$log" | sed "s|$fWorkDir/||g" | tr '\n' ' ' | cut -c1-400; }
bad_store() {
  local what=$1 content=$2 dir=$fWorkDir/store-$RANDOM file
  mkdir -p "$dir/tolvane-desktop"
  file=$dir/tolvane-desktop/admission.json
  printf '%s' "$content" >"$file"
  start_with "$dir"
  sleep 1
  local aside kept
  aside=$(find "$dir/tolvane-desktop" -maxdepth 1 -name 'admission.json?*' -printf '%f ' 2>/dev/null)
  kept=no
  for f in "$dir"/tolvane-desktop/admission.json?*; do
    [ -f "$f" ] && [ "$(cat "$f")" = "$content" ] && kept=yes
  done
  echo "10 $what admission.json: $took; kept aside as: ${aside:-NOTHING} (content intact: $kept); stderr: $(said)"
}
attack_10() {
  bad_store "invalid" '{"board": "00", not json'
  bad_store "wrong-typed" '{"board": 12, "devices": "none"}'
  local dir=$fWorkDir/fifo-store
  mkdir -p "$dir/tolvane-desktop"
  mkfifo "$dir/tolvane-desktop/admission.json"
  start_with "$dir"
  echo "10 a FIFO as admission.json: $took; $(survived); stderr: $(said)"
  mkfifo "$fWorkDir/board.rec"
  start_with "$fWorkDir/fifo-rec" "$fWorkDir/board.rec"
  echo "10 a FIFO as the .rec to open: $took; $(survived); stderr: $(said)"
  truncate -s 1G "$fWorkDir/sparse.rec"
  start_with "$fWorkDir/sparse-rec" "$fWorkDir/sparse.rec"
  sleep 2
  echo "10 a 1 GiB sparse .rec: $took; $(survived); $(rss_mib "$desktop_pid") MiB resident 2 s after; stderr: $(said)"
}

echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
for attack in $attacks; do
  "attack_$attack"
  stop_desktop
done
echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
