#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Install test: builds the Debian package as a packager would, checks it with lintian, unpacks
# it into a staging folder and checks what a user gets: valid desktop entries and metainfo,
# icons, man pages that render cleanly, programs that run, stripped and without RUNPATH.
# Usage: tests/install/install_test.sh   (from anywhere; builds in build/package)
set -euo pipefail
cd "$(dirname "$0")/../.."

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

echo "--- build and package"
cmake --preset package >/dev/null
cmake --build --preset package -j "$(nproc)"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/package/CMakeCache.txt)
deb=build/package/tolvane_${version}_$(dpkg --print-architecture).deb
rm -f build/package/tolvane_*.deb
(cd build/package && cpack >/dev/null)
[ -f "$deb" ] || { echo "FAIL: cpack made no $deb" >&2; exit 1; }
echo "made $deb"

echo "--- lintian"
# Errors and warnings fail. lintian's note that it runs as root is not about the package.
if ! report=$(lintian --fail-on error,warning "$deb" 2>&1); then
  fail "lintian reports errors or warnings"
fi
grep -v 'running with root privileges' <<<"$report" || true

echo "--- control"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 qt6-qpa-plugins libqt6httpserver6 libqt6websockets6 libqrencode4; do
  [[ $depends == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
done

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
dpkg-deb -x "$deb" "$stage"
usr=$stage/usr

echo "--- desktop entries and metainfo"
for app in org.tolvane.Desktop org.tolvane.Draw; do
  desktop-file-validate "$usr/share/applications/$app.desktop" || fail "$app.desktop does not validate"
  appstreamcli validate --no-net "$usr/share/metainfo/$app.metainfo.xml" \
    || fail "$app.metainfo.xml does not validate"
  for size in 16 24 32 48 64 128 256; do
    [ -s "$usr/share/icons/hicolor/${size}x${size}/apps/$app.png" ] || fail "no ${size}px icon for $app"
  done
  [ -s "$usr/share/icons/hicolor/scalable/apps/$app.svg" ] || fail "no scalable icon for $app"
done

echo "--- programs and man pages"
for program in tolvane-desktop tolvane-draw tolvane-send tolvane-render; do
  binary=$usr/bin/$program
  [ -x "$binary" ] || { fail "$program is not installed"; continue; }
  # The window programs answer --version without a display.
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$binary" --version 2>&1) \
    || fail "$program --version exits $?"
  [[ $out == *"$version"* ]] || fail "$program --version says '$out', not $version"
  readelf -d "$binary" | grep -q -E 'RUNPATH|RPATH' && fail "$program carries an RPATH"
  readelf -S "$binary" | grep -q -E '\.debug_|\.symtab' && fail "$program is not stripped"

  page=$usr/share/man/man1/$program.1.gz
  if [ -s "$page" ]; then
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man page of $program renders with warnings: $warnings"
    text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page")
    grep -q -- '--version' <<<"$text" || fail "man page of $program lists no --version"
    for section in SYNOPSIS FILES 'SEE ALSO'; do
      grep -q "^$section" <<<"$text" || fail "man page of $program has no $section"
    done
    grep -q '??' <<<"$text" && fail "man page of $program shows a character it could not read: $(grep -m1 '??' <<<"$text")"
    # Every document the page names is in the package (read unhyphenated: a path may break).
    unbroken=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --no-hyphenation -l "$page")
    for doc in $(grep -o '/usr/share/doc/tolvane/[A-Za-z.-]*[A-Za-z]' <<<"$unbroken" | sort -u); do
      [ -s "$stage$doc" ] || fail "man page of $program names $doc, which the package lacks"
    done
  else
    fail "no man page for $program"
  fi
done

if [ "$failures" -gt 0 ]; then
  echo "install test: $failures failure(s)" >&2
  exit 1
fi
echo "install test: passed ($deb)"
