#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian 12 packages the build, the tests and the end-to-end runs need.
# Safe to run again: apt-get skips what is already there. Needs root (or sudo).
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config                 # toolchain
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev  # Qt 6 Widgets, Gui, Network
  qt6-httpserver-dev qt6-websockets-dev            # the drawing page's HTTP server and its WebSocket
  libqrencode-dev                                  # the QR code of the page's link in the Connect panel
  libssl-dev                                       # libcrypto: the page's handshake and seal; --web-cert's check
  openssl                                          # test certificates for the page over HTTPS
  nodejs                                           # the page's scripts tested in Node
  chromium zbar-tools                              # the page in a real browser; zbarimg reads the QR code off a screenshot
  libgtest-dev libgmock-dev libbenchmark-dev       # tests and benchmarks
  clang libclang-rt-14-dev                         # libFuzzer smoke runs
  xvfb openbox imagemagick x11-utils xdotool        # a real X server for end-to-end tests
  x11-xserver-utils                                # xrandr: two monitors on one Xvfb screen
  weston qt6-wayland                               # headless Wayland compositor for the window test
  iproute2                                         # network-namespace hosts for LAN tests
  help2man librsvg2-bin                            # man pages from --help, icons from the SVGs
  dpkg-dev lintian desktop-file-utils appstream man-db  # the .deb and its install test
)

# npm installs playwright-core for the browser test; a Node that ships its own npm needs no package.
command -v npm >/dev/null || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
