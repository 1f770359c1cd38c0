#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# TolvaneDesktop's command line without a display: --help and --version answer and exit 0;
# a start with no display, or one that cannot be opened, says so in one line and exits 1; a
# malformed --pairing-code, --web-port or --web-address is a usage error, and so is an option
# it does not know. A board file that cannot be read is said on stderr (and in the bar) while
# the window opens with an empty board.
# Usage: command_line_test.sh PATH/TO/TolvaneDesktop
set -uo pipefail
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/../support/command-cases.sh"
printf '\001\000\000\000\000\000' >"$work/cut.rec" # ends inside its first action

# NAME | ENVIRONMENT | ARGUMENTS | STATUS | STREAM | LINES | EXPECTED TEXT: see command-cases.sh
cases=(
  "help|-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM|--help|0|out|0|^Usage: tolvane-desktop \[options\]"
  "help lists version|-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM|--help|0|out|0|--version"
  "version|-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM|--version|0|out|1|^TolvaneDesktop [0-9]+\.[0-9]+\.[0-9]+$"
  "no display at all|-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM||1|err|1|no display.*virtual screen"
  "a display that cannot be opened|-u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:179||1|err|1|no display.*virtual screen"
  "help names the open board|-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM|--help|0|out|0|--open-board"
  "help names the fixed code|-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM|--help|0|out|0|--pairing-code <NNNNNN>"
  "help names the board file|-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM|--help|0|out|0|^  FILE +A saved board to show"
  "a board that is not there|-u DISPLAY -u WAYLAND_DISPLAY -u XDG_CONFIG_HOME HOME=$work QT_QPA_PLATFORM=offscreen|--no-web $work/none.rec|running|err|0|cannot open the board .*none.rec: cannot open"
  "a board cut short|-u DISPLAY -u WAYLAND_DISPLAY -u XDG_CONFIG_HOME HOME=$work QT_QPA_PLATFORM=offscreen|--no-web $work/cut.rec|running|err|0|cannot open the board .*cut.rec: action 0 at byte offset 0"
  "a board after an option's value|-u DISPLAY -u WAYLAND_DISPLAY -u XDG_CONFIG_HOME HOME=$work QT_QPA_PLATFORM=offscreen|--web-port 47990 $work/none.rec|running|err|0|cannot open the board .*none.rec: cannot open"
  "an unknown option|-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM|--opne-board|2|err|3|^TolvaneDesktop: unknown option opne-board$"
  "an unknown option says the usage|-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM|--opne-board|2|err|3|^Usage: tolvane-desktop \[options\]"
  "an unknown option with a display|-u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen|--open-board --web-prot 8080|2|err|0|unknown option web-prot"
  "an unknown option after Qt's own|-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM|-platform offscreen --no-web --opne-board|2|err|0|unknown option opne-board"
  "an option without its value|-u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen|--no-web --pairing-code|2|err|0|Missing value after '--pairing-code'"
  "two boards|-u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen|$work/a.rec $work/b.rec|2|err|0|one board at a time"
  "help names --restore|-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM|--help|0|out|0|--restore +Bring back the board"
  "restore and a board|-u DISPLAY -u WAYLAND_DISPLAY -u XDG_CONFIG_HOME HOME=$work QT_QPA_PLATFORM=offscreen|--no-web --restore $work/a.rec|2|err|0|--restore or a board to open, not both"
  "a code that is not six digits|-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM|--pairing-code 12345|2|err|1|--pairing-code takes six digits"
  "help names the page's options|-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM|--help|0|out|0|--web-port <PORT>"
  "help names --no-web|-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM|--help|0|out|0|--no-web"
  "help names --web-address|-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM|--help|0|out|0|--web-address <ADDRESS>"
  "a web port of 0|-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM|--web-port 0|2|err|1|--web-port takes a port from 1 to 65535"
  "a web port past 65535|-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM|--web-port 70000|2|err|1|--web-port takes a port"
  "a web port that is no number|-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM|--web-port http|2|err|1|--web-port takes a port"
  "a web address that is no address|-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM|--web-address my-laptop|2|err|1|--web-address takes an IP address"
  "help without a config folder says nothing of one|-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u HOME -u XDG_CONFIG_HOME|--help|0|err|0|^$"
)

run_cases "$program" "$work"
