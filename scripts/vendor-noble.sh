#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes web/noble.js, the page's cryptographic primitives, from the audited noble libraries at
# the exact versions below, as one classic script (the page loads no modules), and prints
# what to record in web/noble.md. Run it only to move to other versions; the page never
# fetches anything.
set -euo pipefail
web=$(cd "$(dirname "$0")/../web" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
npm init -y >/dev/null
npm install --no-audit --no-fund --ignore-scripts --save-exact --loglevel=error \
  @noble/hashes@2.5.0 @noble/ciphers@2.5.0 @noble/curves@2.5.0 esbuild@0.28.2
cat >entry.js <<'JS'
export { hmac } from '@noble/hashes/hmac.js';
export { hkdf } from '@noble/hashes/hkdf.js';
export { sha256 } from '@noble/hashes/sha2.js';
export { chacha20poly1305 } from '@noble/ciphers/chacha.js';
export { x25519 } from '@noble/curves/ed25519.js';
JS
./node_modules/.bin/esbuild entry.js --bundle --format=iife --global-name=Noble --target=es2020 \
  --legal-comments=inline --charset=utf8 \
  --banner:js='/* noble-hashes, noble-ciphers, noble-curves 2.5.0 (MIT, (c) Paul Miller): see noble.md. Made by scripts/vendor-noble.sh. */' \
  --footer:js="if (typeof module !== 'undefined' && module.exports) module.exports = Noble;" \
  --log-level=warning --outfile="$web/noble.js"
for p in hashes ciphers curves; do printf '@noble/%s\n\n' "$p"; cat "node_modules/@noble/$p/LICENSE"; echo; done >"$web/noble-LICENSE"
for p in hashes ciphers curves; do
  node -e "const l=require('./package-lock.json').packages['node_modules/@noble/$p']; console.log('@noble/$p', l.version, l.integrity)"
done
node -e "console.log('esbuild', require('./package-lock.json').packages['node_modules/esbuild'].version)"
sha256sum "$web/noble.js"
