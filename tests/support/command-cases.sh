# SPDX-License-Identifier: GPL-3.0-or-later
# A table of command lines for a program, run as processes: sourced by the programs'
# command-line tests. Each entry of the array `cases` is
#   NAME | ENVIRONMENT (for env) | ARGUMENTS | STATUS | STREAM (out, err) | LINES (0: any) | EXPECTED TEXT (grep -E)
# STATUS "running" means the program is still running once the expected text is out (it is
# then stopped). Qt's abort text ("Reinstalling ...") fails any case.
# Usage: run_cases PROGRAM WORK-FOLDER; returns the number of failed cases.
run_cases() {
  local program=$1 work=$2 failures=0 entry name environment arguments status stream lines expected
  local problem got pid
  for entry in "${cases[@]}"; do
    IFS='|' read -r name environment arguments status stream lines expected <<<"$entry"
    problem=""
    if [ "$status" = running ]; then
      # shellcheck disable=SC2086 # the environment and arguments are word lists
      env $environment "$program" $arguments >"$work/out" 2>"$work/err" &
      pid=$!
      for _ in $(seq 200); do # up to 20 s, for the sanitizer builds
        grep -Eq -- "$expected" "$work/$stream" && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
      done
      kill -0 "$pid" 2>/dev/null || problem="it ended instead of running on"
      kill "$pid" 2>/dev/null
      wait "$pid" 2>/dev/null
    else
      # shellcheck disable=SC2086 # the environment and arguments are word lists
      timeout 20 env $environment "$program" $arguments >"$work/out" 2>"$work/err"
      got=$?
      [ "$got" -eq "$status" ] || problem="exit status $got, not $status"
    fi
    # Read as a here-string, an empty stream is one empty line, which /^$/ matches.
    [ -z "$problem" ] && ! grep -Eq -- "$expected" <<<"$(cat "$work/$stream")" && problem="no line matching /$expected/"
    [ -z "$problem" ] && [ "$lines" -ne 0 ] && [ "$(wc -l <"$work/$stream")" -ne "$lines" ] &&
      problem="$(wc -l <"$work/$stream") lines, not $lines"
    [ -z "$problem" ] && grep -q "Reinstalling" "$work/err" && problem="Qt's abort text came through"
    if [ -n "$problem" ]; then
      echo "FAIL: $name: $problem" >&2
      echo "--- stdout:" >&2; cat "$work/out" >&2
      echo "--- stderr:" >&2; cat "$work/err" >&2
      failures=$((failures + 1))
    else
      echo "ok: $name"
    fi
  done
  return "$failures"
}
