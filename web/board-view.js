// SPDX-License-Identifier: GPL-3.0-or-later
// The board as the desktop shows it, kept on the page from the desktop's binary messages: the
// whole board when the page joins (strokes packed as second differences on a 1/32768 grid),
// then each edit, and the other devices' strokes in progress. The Node tests load this file.
(function (root) {
  'use strict';

  const KIND = { board: 1, kept: 2, dropped: 3, background: 4, ink: 5, inkEnd: 6 };
  const MINE = 0x80;
  const GRID = 32768;
  const FREEHAND = 1;
  const STROKE_COLOUR = 3;
  const PEN_WIDTH = 6;
  const WIDTHS_KIND_FIELD = 0x31575007;
  const hasData = (kind) => kind === 2 || kind === STROKE_COLOUR || kind === PEN_WIDTH;

  class Reader {
    constructor(buffer) {
      this.view = new DataView(buffer);
      this.at = 0;
    }
    left() { return this.view.byteLength - this.at; }
    byte() {
      if (this.at >= this.view.byteLength) throw new RangeError('cut short');
      return this.view.getUint8(this.at++);
    }
    u32() {
      if (this.left() < 4) throw new RangeError('cut short');
      const value = this.view.getUint32(this.at, true);
      this.at += 4;
      return value;
    }
    f32() {
      if (this.left() < 4) throw new RangeError('cut short');
      const value = this.view.getFloat32(this.at, true);
      this.at += 4;
      return value;
    }
    // Unsigned LEB128 within what a double holds exactly; zigzag for signed values.
    varint() {
      let value = 0;
      for (let scale = 1; scale < 2 ** 53; scale *= 128) {
        const next = this.byte();
        value += (next & 0x7f) * scale;
        if (!(next & 0x80)) return value;
      }
      throw new RangeError('varint too long');
    }
    signed() {
      const value = this.varint();
      return value % 2 ? -(value + 1) / 2 : value / 2;
    }
  }

  function unpackStroke(reader, action) {
    const count = reader.varint();
    const withWidths = (reader.byte() & 1) !== 0;
    if (count > reader.left() / (withWidths ? 3 : 2)) throw new RangeError('count past the bytes');
    const points = new Float32Array(2 * count);
    let x = 0, y = 0, dx = 0, dy = 0;
    for (let i = 0; i < count; ++i) {
      dx += reader.signed();
      dy += reader.signed();
      x += dx;
      y += dy;
      points[2 * i] = x / GRID;
      points[2 * i + 1] = y / GRID;
    }
    action.points = points;
    if (withWidths) {
      const factors = new Float32Array(count);
      for (let i = 0; i < count; ++i) factors[i] = reader.byte() / 255;
      action.factors = factors;
    }
  }

  // One action as a "SceneUpdate" carries it, with a stroke's widths after it.
  function sceneAction(reader) {
    const action = { kind: reader.u32() & 0xff, data: reader.u32(), points: null, factors: null, mine: false };
    const count = reader.u32();
    if (count > reader.left() / 8) throw new RangeError('count past the bytes');
    const points = new Float32Array(2 * count);
    for (let i = 0; i < 2 * count; ++i) points[i] = reader.f32();
    action.points = points;
    if (action.kind === FREEHAND && reader.left() >= 12 && reader.view.getUint32(reader.at, true) === WIDTHS_KIND_FIELD) {
      reader.u32();
      const n = reader.u32();
      const slots = reader.u32();
      if (n !== count || slots !== Math.ceil(n / 2) || reader.left() !== 8 * slots) throw new RangeError('bad widths');
      const factors = new Float32Array(n);
      for (let i = 0; i < 2 * slots; ++i) {
        const f = reader.f32();
        if (i < n) factors[i] = f;
      }
      action.factors = factors;
    }
    return action;
  }

  // A stroke in progress as a client sends it: stroke, first, colour, width, flags, count.
  function inkProgress(reader) {
    const ink = { stroke: reader.u32(), first: reader.u32(), colour: reader.u32(), width: reader.u32() };
    const flags = reader.u32();
    const count = reader.u32();
    const withWidths = (flags & 2) !== 0;
    if (reader.left() !== count * (withWidths ? 12 : 8)) throw new RangeError('ink of the wrong length');
    ink.cancel = (flags & 1) !== 0;
    ink.points = new Float32Array(2 * count);
    for (let i = 0; i < 2 * count; ++i) ink.points[i] = reader.f32();
    ink.factors = null;
    if (withWidths) {
      ink.factors = new Float32Array(count);
      for (let i = 0; i < count; ++i) ink.factors[i] = reader.f32();
    }
    return ink;
  }

  // A message, or null when it is none this page knows (a later desktop may say more).
  function decode(buffer) {
    try {
      const reader = new Reader(buffer);
      switch (reader.byte()) {
        case KIND.board: {
          const background = reader.u32();
          const count = reader.u32();
          if (count > reader.left()) return null;
          const actions = [];
          for (let i = 0; i < count; ++i) {
            const byte = reader.byte();
            const action = { kind: byte & 0x7f, data: 0, points: null, factors: null, mine: (byte & MINE) !== 0 };
            if (hasData(action.kind)) action.data = reader.u32();
            if (action.kind === FREEHAND) unpackStroke(reader, action);
            actions.push(action);
          }
          return reader.left() === 0 ? { kind: 'board', background, actions } : null;
        }
        case KIND.kept: {
          const mine = (reader.byte() & MINE) !== 0;
          const action = sceneAction(reader);
          action.mine = mine;
          return reader.left() === 0 ? { kind: 'kept', action } : null;
        }
        case KIND.dropped: {
          const first = reader.u32();
          const count = reader.u32();
          return reader.left() === 0 ? { kind: 'dropped', first, count } : null;
        }
        case KIND.background: {
          const background = reader.u32();
          return reader.left() === 0 ? { kind: 'background', background } : null;
        }
        case KIND.ink:
          return { kind: 'ink', device: reader.u32(), ink: inkProgress(reader) };
        case KIND.inkEnd: {
          const device = reader.u32();
          return reader.left() === 0 ? { kind: 'ink-end', device } : null;
        }
        default:
          return null;
      }
    } catch (error) {
      if (error instanceof RangeError) return null;
      throw error;
    }
  }

  // The board as the page holds it. Apply says what to draw again: 'all' from the start,
  // 'last' the action added on top, or 'none'.
  class BoardView {
    constructor() {
      this.background = 0xff008000;
      this.actions = [];
      this.pen = BoardView.startPen(); // as the actions leave it
    }

    static startPen() { return { colour: 0xffffffff, width: 1 }; } // the desktop's, before any action

    apply(message) {
      switch (message.kind) {
        case 'board':
          this.background = message.background;
          this.actions = message.actions;
          return 'all';
        case 'kept':
          this.actions.push(message.action);
          return 'last';
        case 'dropped':
          if (message.first + message.count > this.actions.length) return 'none';
          this.actions.splice(message.first, message.count);
          return 'all';
        case 'background':
          this.background = message.background;
          return 'all';
        default:
          return 'none';
      }
    }

    // Whether a stroke of this page's own is on the board, for Undo.
    hasOwnStroke() { return this.actions.some((action) => action.mine && action.kind === FREEHAND); }

    // Replays every action as the desktop does: a stroke colour and a width carry on to the
    // strokes after them. With a mark, mark.take(pen) is called as the replay reaches action
    // mark.at, with the pen as it stands there: the page keeps its picture at that point.
    drawAll(draw, mark = null) {
      this.pen = BoardView.startPen();
      this.actions.forEach((action, index) => {
        if (mark && index === mark.at) mark.take({ ...this.pen });
        this.step(action, draw);
      });
    }

    // Replays the actions from index on, over a picture of those before it whose pen was pen.
    drawFrom(index, pen, draw) {
      this.pen = { ...pen };
      for (let i = index; i < this.actions.length; ++i) this.step(this.actions[i], draw);
    }

    drawLast(draw) {
      if (this.actions.length) this.step(this.actions[this.actions.length - 1], draw);
    }

    step(action, draw) {
      if (action.kind === STROKE_COLOUR) this.pen.colour = action.data >>> 0;
      else if (action.kind === PEN_WIDTH) this.pen.width = action.data >>> 0;
      else if (action.kind === FREEHAND && action.points.length) draw(this.pen.colour, this.pen.width, action.points, action.factors);
    }
  }

  BoardView.decode = decode;

  if (typeof module !== 'undefined' && module.exports) module.exports = BoardView;
  else root.BoardView = BoardView;
})(typeof self !== 'undefined' ? self : this);
