// SPDX-License-Identifier: GPL-3.0-or-later
// The stroke in progress as the desktop shows it while the page draws: the points added since
// the last message (the page asks for them at a stroke's first sample, then at most once a
// display frame), as "progress" text messages whose data is the same bytes a LAN client's
// "SceneProgress" carries (base64). The Node tests load this file.
(function (root) {
  'use strict';

  const HEADER = 24;
  const CANCEL = 1;
  const WIDTHS = 2; // a width factor per point follows the points
  // {"type":"progress","data":"…"} within the desktop's 4,096-byte text limit: 24 + 8 × 378
  // bytes are 4,064 characters of base64; with widths, 24 + 12 × 240 bytes are 3,872.
  const MAX_POINTS = 360;
  const MAX_POINTS_WITH_WIDTHS = 240;

  // Flat x0, y0, x1, y1, … from index first (a point's index) to end, then, when factors is
  // given (a pen's stroke), the points' width factors in the same order; all little-endian.
  function encode(stroke, first, colour, width, cancel, points, end, factors) {
    const count = cancel ? 0 : end - first;
    const withWidths = !cancel && Boolean(factors);
    const view = new DataView(new ArrayBuffer(HEADER + (withWidths ? 12 : 8) * count));
    view.setUint32(0, stroke >>> 0, true);
    view.setUint32(4, first >>> 0, true);
    view.setUint32(8, colour >>> 0, true);
    view.setUint32(12, Math.max(0, Math.min(0xffffffff, Math.trunc(width))) >>> 0, true);
    view.setUint32(16, (cancel ? CANCEL : 0) | (withWidths ? WIDTHS : 0), true);
    view.setUint32(20, count, true);
    for (let i = 0; i < count; ++i) {
      view.setFloat32(HEADER + 8 * i, points[2 * (first + i)], true);
      view.setFloat32(HEADER + 8 * i + 4, points[2 * (first + i) + 1], true);
      if (withWidths) view.setFloat32(HEADER + 8 * count + 4 * i, factors[first + i], true);
    }
    return view.buffer;
  }

  function base64(buffer) {
    const bytes = new Uint8Array(buffer);
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }

  const message = (buffer) => JSON.stringify({ type: 'progress', data: base64(buffer) });

  class InkProgress {
    constructor() {
      // Each stroke the next number; a new number replaces the old ink. A reloaded page starts
      // anywhere, so its first stroke is never taken for the last one of the page before it.
      this.stroke = Math.floor(Math.random() * 0xfffffff0);
      this.points = null;
      this.sent = 0; // points the desktop has been sent
    }

    // Points is the page's own flat list of the stroke, and Factors (a pen's) its width
    // factors, one per point; both grow while the stroke goes on, and only at their end.
    begin(colour, width, points, factors = null) {
      this.stroke = this.stroke >= 0xffffffff ? 1 : this.stroke + 1;
      this.colour = colour;
      this.width = width;
      this.points = points;
      this.factors = factors;
      this.sent = 0;
    }

    // The messages to send now: nothing when no point was added since the last call.
    pending() {
      if (this.points === null) return [];
      const total = this.points.length / 2;
      const out = [];
      const most = this.factors ? MAX_POINTS_WITH_WIDTHS : MAX_POINTS;
      while (this.sent < total) {
        const end = Math.min(total, this.sent + most);
        out.push(message(encode(this.stroke, this.sent, this.colour, this.width, false, this.points, end, this.factors)));
        this.sent = end;
      }
      return out;
    }

    // The stroke went out as actions: its ink goes with the freehand action.
    end() { this.points = null; }

    // A withdrawn stroke: the message that takes its ink off, when the desktop had some.
    cancel() {
      const had = this.points !== null && this.sent > 0;
      this.points = null;
      return had ? message(encode(this.stroke, 0, this.colour, this.width, true, [], 0)) : null;
    }

    // A new socket: the desktop dropped the ink with the old one, so all of it goes again.
    rejoined() { this.sent = 0; }
  }

  // When the page sends its ink: a stroke's first point at once (now), later points (soon) at
  // most once a display frame, at once when nothing went in this frame yet and else at the
  // next. Flush sends what is pending and says how many messages went; OnFrame runs each frame.
  class InkPace {
    constructor(requestFrame, flush, onFrame = () => {}) {
      this.requestFrame = requestFrame;
      this.flush = flush;
      this.onFrame = onFrame;
      this.asked = false;
      this.spent = false; // a message went in this frame
      this.waiting = false;
    }

    now() {
      if (this.flush() > 0) this.spent = true;
      this.ask();
    }

    soon() {
      if (this.spent) {
        this.waiting = true;
        this.ask();
      } else {
        this.now();
      }
    }

    // A frame, for OnFrame's sake if nothing else.
    ask() {
      if (this.asked) return;
      this.asked = true;
      this.requestFrame(() => {
        this.asked = false;
        this.spent = false;
        if (this.waiting) {
          this.waiting = false;
          if (this.flush() > 0) this.spent = true;
        }
        if (this.spent) this.ask(); // the next frame starts a new allowance
        this.onFrame();
      });
    }
  }

  InkProgress.Pace = InkPace;
  InkProgress.encode = encode;
  InkProgress.MAX_POINTS = MAX_POINTS;
  InkProgress.MAX_POINTS_WITH_WIDTHS = MAX_POINTS_WITH_WIDTHS;

  if (typeof module !== 'undefined' && module.exports) module.exports = InkProgress;
  else root.InkProgress = InkProgress;
})(typeof self !== 'undefined' ? self : this);
