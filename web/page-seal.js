// SPDX-License-Identifier: GPL-3.0-or-later
// The page's half of the handshake and the seal on its socket, over the noble libraries
// (noble.js). The page proves it holds the link token, or the secret it and the desktop
// derived at its first join, with a MAC over both sides' nonces and fresh X25519 keys; both
// derive the session's keys (HKDF-SHA256, one for each direction), and every message after
// the join goes sealed with ChaCha20-Poly1305 under a counted nonce. Neither the token nor the
// secret is ever sent.
(function (root) {
  'use strict';

  const N = root.Noble || require('./noble.js');
  const { hmac, hkdf, sha256, chacha20poly1305, x25519 } = N;

  const fromHex = (hex) => new Uint8Array((hex.match(/../g) || []).map((pair) => parseInt(pair, 16)));
  const toHex = (bytes) => Array.from(bytes, (byte) => byte.toString(16).padStart(2, '0')).join('');
  const utf8 = (text) => new TextEncoder().encode(text);
  function concat(parts) {
    const out = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
    let at = 0;
    for (const part of parts) { out.set(part, at); at += part.length; }
    return out;
  }
  const isHex = (text, bytes) => typeof text === 'string' && text.length === 2 * bytes && /^[0-9a-fA-F]*$/.test(text);

  const version = 2;
  const Kind = Object.freeze({ Text: 1, Bytes: 2 });
  const mac = (key, purpose, transcript) => hmac(sha256, key, concat([utf8(purpose), transcript]));
  const derive = (key, salt, label) => hkdf(sha256, key, salt, utf8(label), 32);

  // The join for Hello, proving Secret (hex) when the page keeps one, else Token when it has
  // one; on the open board it proves only a token, and keeps no secret. Random(n) gives n fresh bytes. Returns the
  // join message and what the page seals with once the desktop's welcome opens: the keys and,
  // after a token, the device's new secret (hex) to keep.
  function handshake(hello, { device, name, secret, token, random }) {
    if (hello.version !== version) return { outdated: true };
    if (!isHex(hello.board, 16) || !isHex(hello.nonce, 16) || !isHex(hello.key, 32)) return null;
    const own = random(32);
    const nonce = random(16);
    const key = x25519.getPublicKey(own);
    let shared;
    try { shared = x25519.getSharedSecret(own, fromHex(hello.key)); } catch { return null; }
    if (shared.every((byte) => byte === 0)) return null;
    const transcript = concat([fromHex(hello.board), fromHex(device), fromHex(hello.nonce), fromHex(hello.key), nonce, key]);
    const join = { type: 'join', version, device, name, nonce: toHex(nonce), key: toHex(key) };
    let kept = new Uint8Array(0);
    let fresh = '';
    if (!hello.open && secret) {
      kept = fromHex(secret);
      join.with = 'secret';
      join.proof = toHex(mac(kept, 'tolvane proof', transcript));
    } else if (token) {
      // On the open board too: a watch link's token makes the page a watcher there.
      join.with = 'token';
      join.proof = toHex(mac(utf8(token), 'tolvane token', transcript));
      if (!hello.open) {
        // The shared key goes in too: a photograph of the QR code and a recording of this
        // join together still give nothing.
        kept = derive(concat([shared, utf8(token)]), transcript, 'tolvane page secret');
        fresh = toHex(kept);
      }
    }
    const ikm = concat([shared, kept]);
    return {
      join,
      keys: { toDesktop: derive(ikm, transcript, 'tolvane page to desktop'), toPage: derive(ikm, transcript, 'tolvane desktop to page') },
      secret: fresh,
    };
  }

  const nonceOf = (counter) => {
    const nonce = new Uint8Array(12);
    new DataView(nonce.buffer).setBigUint64(4, BigInt(counter), false);
    return nonce;
  };

  // One session's seal: messages out under SendKey, in under ReceiveKey, each numbered from 0
  // in its direction. Open gives null for anything but the next message whole and unaltered,
  // and nothing opens after that.
  class Seal {
    constructor(sendKey, receiveKey) {
      this.sendKey = sendKey;
      this.receiveKey = receiveKey;
      this.sent = 0;
      this.received = 0;
      this.broken = false;
    }

    // Payload: bytes as an ArrayBuffer or any view of one.
    seal(kind, payload) {
      const bytes = ArrayBuffer.isView(payload) ? new Uint8Array(payload.buffer, payload.byteOffset, payload.byteLength) : new Uint8Array(payload);
      const plain = new Uint8Array(1 + bytes.length);
      plain[0] = kind;
      plain.set(bytes, 1);
      return chacha20poly1305(this.sendKey, nonceOf(this.sent++)).encrypt(plain);
    }

    sealText(text) { return this.seal(Kind.Text, utf8(text)); }

    open(message) {
      if (this.broken) return null;
      let plain;
      try { plain = chacha20poly1305(this.receiveKey, nonceOf(this.received)).decrypt(new Uint8Array(message)); } catch { plain = null; }
      if (!plain || plain.length < 1 || (plain[0] !== Kind.Text && plain[0] !== Kind.Bytes)) {
        this.broken = true;
        return null;
      }
      this.received++;
      const payload = plain.subarray(1);
      return plain[0] === Kind.Text ? { text: new TextDecoder().decode(payload) } : { bytes: payload };
    }
  }

  const PageSeal = Object.freeze({ version, Kind, handshake, Seal, fromHex, toHex, concat, utf8 });
  if (typeof module !== 'undefined' && module.exports) module.exports = PageSeal;
  else root.PageSeal = PageSeal;
})(typeof self !== 'undefined' ? self : this);
