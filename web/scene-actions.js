// SPDX-License-Identifier: GPL-3.0-or-later
// The scene action bytes, as a "SceneUpdate" carries them: kind u32, data u32, point count
// u32, then each point's x and y as 32-bit floats, all little-endian. The page sends one
// action per WebSocket binary message; the Node tests load this very file.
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
    encode,
    argbFromCss,
    cssFromArgb,
    backColor: (argb) => encode(Kind.BackColor, argb),
    strokeColor: (argb) => encode(Kind.StrokeColor, argb),
    penWidth: (width) => encode(Kind.PenWidth, width),
    freehand: (points) => encode(Kind.Freehand, 0, points),
    clear: () => encode(Kind.Clear, 0),
    undo: () => encode(Kind.Undo, 0),
  });

  if (typeof module !== 'undefined' && module.exports) module.exports = SceneActions;
  else root.SceneActions = SceneActions;
})(typeof self !== 'undefined' ? self : this);
