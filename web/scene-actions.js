// SPDX-License-Identifier: GPL-3.0-or-later
// The scene action bytes, as a "SceneUpdate" carries them: kind u32, data u32, point count
// u32, then each point's x and y as 32-bit floats, all little-endian. The page sends one
// action per WebSocket binary message (a pen's stroke with its widths after it); the Node
// tests load this very file.
(function (root) {
  'use strict';

  const Kind = Object.freeze({
    BackColor: 0, Freehand: 1, FillColor: 2, StrokeColor: 3, Clear: 4, Undo: 5, PenWidth: 6,
  });

  // Points is a flat list x0, y0, x1, y1, … of fractions of the surface's width and height.
  function encode(kind, data, points) {
    const list = points || [];
    if (list.length % 2 !== 0) throw new RangeError('points come in x, y pairs');
    const count = list.length / 2;
    const view = new DataView(new ArrayBuffer(12 + 8 * count));
    view.setUint32(0, kind & 0xff, true);
    view.setUint32(4, Number(BigInt.asUintN(32, BigInt(Math.trunc(data || 0)))), true);
    view.setUint32(8, count, true);
    for (let i = 0; i < list.length; ++i) view.setFloat32(12 + 4 * i, list[i], true);
    return view.buffer;
  }

  // A pen's widths ride in the same message right after its freehand action, as a record of
  // the same shape: kind 0x31575007, data the stroke's point count N, then ceil(N / 2)
  // "points" carrying the width factors of stroke points 2i (as x) and 2i + 1 (as y), the
  // last y 0 when N is odd. Its kind's low byte, 7, is one a desktop that does not know it
  // reads as a kind that draws nothing, so such a desktop shows the plain polyline.
  const WIDTHS = 0x31575007;

  function widths(factors) {
    const n = factors.length;
    const pairs = Math.ceil(n / 2);
    const view = new DataView(new ArrayBuffer(12 + 8 * pairs));
    view.setUint32(0, WIDTHS, true);
    view.setUint32(4, n, true);
    view.setUint32(8, pairs, true);
    for (let i = 0; i < n; ++i) view.setFloat32(12 + 4 * i, factors[i], true); // the odd tail stays 0
    return view.buffer;
  }

  // A freehand action, and its widths when the stroke has them (one factor per point).
  function freehand(points, factors) {
    const action = encode(Kind.Freehand, 0, points);
    if (!factors) return action;
    if (factors.length !== points.length / 2) throw new RangeError('one width factor per point');
    const extension = widths(factors);
    const bytes = new Uint8Array(action.byteLength + extension.byteLength);
    bytes.set(new Uint8Array(action), 0);
    bytes.set(new Uint8Array(extension), action.byteLength);
    return bytes.buffer;
  }

  // '#rrggbb' → opaque 0xFFRRGGBB, as the desktop keeps colours.
  function argbFromCss(css) {
    const match = /^#([0-9a-f]{6})$/i.exec(css);
    if (!match) throw new RangeError('a colour is #rrggbb');
    return (0xff000000 | parseInt(match[1], 16)) >>> 0;
  }

  function cssFromArgb(argb) {
    return '#' + ((argb >>> 0) & 0xffffff).toString(16).padStart(6, '0');
  }

  const SceneActions = Object.freeze({
    Kind,
    WIDTHS,
    encode,
    widths,
    argbFromCss,
    cssFromArgb,
    backColor: (argb) => encode(Kind.BackColor, argb),
    strokeColor: (argb) => encode(Kind.StrokeColor, argb),
    penWidth: (width) => encode(Kind.PenWidth, width),
    freehand,
    clear: () => encode(Kind.Clear, 0),
    undo: () => encode(Kind.Undo, 0),
  });

  if (typeof module !== 'undefined' && module.exports) module.exports = SceneActions;
  else root.SceneActions = SceneActions;
})(typeof self !== 'undefined' ? self : this);
