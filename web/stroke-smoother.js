// SPDX-License-Identifier: GPL-3.0-or-later
// What the page makes of a stroke's samples before it shows or sends them: a light jitter
// filter, then a centripetal Catmull-Rom curve through what is left, widths following it. A
// phone hands a fast stroke over as few, far-apart samples (a quick circle in 14), which
// straight segments draw as a polygon on the projector.
//
// The curve's points only ever grow at the end: a segment is fixed once the sample after
// its end is known, so what went out as live ink never changes and the finished stroke is
// that same list with the last segment added. The Node tests load this file.
(function (root) {
  'use strict';

  // A pen's pressure p in [0, 1] scales the pen's width by 0.15 + 0.85 p: the lightest touch
  // still leaves a visible line. Pressure 0 while a pen is down is a pen that reports none
  // (Pointer Events give 0.5 for pressed hardware without pressure, but some browsers give
  // 0): until the stroke has shown a real pressure, such a sample counts as 0.5; after one,
  // it keeps the last real one, as a pen that brushes 0 just before lifting still touches.
  const THINNEST = 0.15;
  const factorFromPressure = (pressure) => THINNEST + (1 - THINNEST) * Math.min(1, Math.max(0, pressure));
  const NO_PRESSURE = 0.5;

  // Distances are in desktop surface pixels, where the stroke is seen largest.
  const DOT = 0.25; // a tap's second point, to the right: every desktop draws it as a dot
  const SAG = 0.1; // how far a piece of the curve may stray from its straight chord
  const MAX_PIECES = 32; // per segment between two samples

  // Centripetal Catmull-Rom (Barry and Goldman's pyramid, knots spaced by the square root of
  // the distance): no cusps or loops between close samples, unlike the uniform one.
  function catmullRom(p0, p1, p2, p3, t) {
    const knot = (a, b) => Math.max(1e-6, Math.sqrt(Math.hypot(b.x - a.x, b.y - a.y)));
    const t1 = knot(p0, p1);
    const t2 = t1 + knot(p1, p2);
    const t3 = t2 + knot(p2, p3);
    const u = t1 + (t2 - t1) * t;
    const mix = (a, b, ta, tb) => {
      const s = (u - ta) / (tb - ta);
      return { x: a.x + (b.x - a.x) * s, y: a.y + (b.y - a.y) * s };
    };
    const a1 = mix(p0, p1, 0, t1);
    const a2 = mix(p1, p2, t1, t2);
    const a3 = mix(p2, p3, t2, t3);
    const b1 = mix(a1, a2, 0, t2);
    const b2 = mix(a2, a3, t1, t3);
    return mix(b1, b2, t1, t2);
  }

  // The sample before a stroke's first (or after its last), for the end segment's tangent:
  // the parabola through the three end samples carried on a step, so a curve keeps bending
  // to its very end, or, with two samples, the second mirrored past the first.
  const beyond = (a, b, c) => (c ? { x: 3 * a.x - 3 * b.x + c.x, y: 3 * a.y - 3 * b.y + c.y }
    : { x: 2 * a.x - b.x, y: 2 * a.y - b.y });

  function distanceToChord(p, a, b) {
    const dx = b.x - a.x;
    const dy = b.y - a.y;
    const length = Math.hypot(dx, dy);
    if (length === 0) return Math.hypot(p.x - a.x, p.y - a.y);
    return Math.abs((p.x - a.x) * dy - (p.y - a.y) * dx) / length;
  }

  class StrokeSmoother {
    // Width and Height: the desktop surface in pixels. Jitter: samples closer than this to
    // the last one kept (desktop pixels) wait, and are dropped when a farther one follows
    // (the page passes one of its own pixels: tremor and the digitiser's noise are finer).
    // Widths: whether samples carry width factors (a pen's).
    constructor({ width, height, jitter = 0, widths = false }) {
      this.width = Math.max(1, width);
      this.height = Math.max(1, height);
      this.jitter = jitter;
      this.points = []; // flat x0, y0, x1, y1, … fractions of the surface, as float32
      this.factors = widths ? [] : null; // one per point, as float32
      this.samples = []; // the kept samples, in desktop pixels, with their factors
      this.waiting = null; // the newest sample, too close to the last kept one to keep yet
      this.fixed = 0; // segments (between kept samples) whose points are in the list
      this.realPressure = false;
    }

    // A pen's width factor for a sample's pressure, with pressure 0 as said above.
    factorFor(pressure) {
      if (pressure > 0) {
        this.realPressure = true;
        this.lastFactor = factorFromPressure(pressure);
      } else if (!this.realPressure) {
        this.lastFactor = factorFromPressure(NO_PRESSURE);
      }
      return this.lastFactor;
    }

    // One sample: X and Y fractions of the surface; Factor its width factor (with widths).
    add(x, y, factor = 1) {
      const sample = { x: x * this.width, y: y * this.height, f: factor };
      const last = this.samples[this.samples.length - 1];
      if (last && Math.hypot(sample.x - last.x, sample.y - last.y) < this.jitter) {
        this.waiting = sample;
        return;
      }
      this.waiting = null;
      this.samples.push(sample);
      if (!last) this.emit(sample);
      // Segment i, from sample i to i + 1, is fixed once sample i + 2 is known.
      while (this.fixed + 2 < this.samples.length) this.segment(this.fixed++, this.samples, this.points, this.factors);
    }

    // The stroke is over: its last segment, or a dot for a tap. Returns the points.
    finish() {
      const last = this.samples[this.samples.length - 1];
      if (this.waiting && Math.hypot(this.waiting.x - last.x, this.waiting.y - last.y) >= DOT) this.samples.push(this.waiting);
      this.waiting = null;
      if (this.samples.length === 1) {
        // Rightwards, or leftwards at the surface's right edge, where rightwards is clamped away.
        this.emit({ x: last.x + DOT <= this.width ? last.x + DOT : last.x - DOT, y: last.y, f: last.f });
      } else {
        while (this.fixed + 1 < this.samples.length) this.segment(this.fixed++, this.samples, this.points, this.factors);
      }
      return this.points;
    }

    // What the stroke would add if it ended now, for the page to draw beyond the fixed
    // points (the curve to the newest samples is not settled yet).
    preview() {
      const samples = this.waiting ? this.samples.concat([this.waiting]) : this.samples;
      const points = [];
      const factors = this.factors ? [] : null;
      for (let i = this.fixed; i + 1 < samples.length; ++i) this.segment(i, samples, points, factors);
      return { points, factors };
    }

    // Appends segment I of Samples (from sample I to I + 1, its start already out).
    segment(i, samples, points, factors) {
      const p1 = samples[i];
      const p2 = samples[i + 1];
      const p0 = i > 0 ? samples[i - 1] : beyond(p1, p2, samples[i + 2]);
      const p3 = i + 2 < samples.length ? samples[i + 2] : beyond(p2, p1, samples[i - 1]);
      let sag = 0;
      for (const t of [0.25, 0.5, 0.75]) sag = Math.max(sag, distanceToChord(catmullRom(p0, p1, p2, p3, t), p1, p2));
      // A cubic's distance from its chord falls with the square of the pieces it is cut in.
      const pieces = Math.min(MAX_PIECES, Math.max(1, Math.ceil(Math.sqrt(sag / SAG))));
      for (let k = 1; k <= pieces; ++k) {
        const t = k / pieces;
        const at = k === pieces ? p2 : catmullRom(p0, p1, p2, p3, t);
        this.emit({ x: at.x, y: at.y, f: p1.f + (p2.f - p1.f) * t }, points, factors);
      }
    }

    emit(at, points = this.points, factors = this.factors) {
      const clamp = (v) => Math.min(1, Math.max(0, v));
      points.push(Math.fround(clamp(at.x / this.width)), Math.fround(clamp(at.y / this.height)));
      if (factors) factors.push(Math.fround(at.f));
    }
  }

  StrokeSmoother.factorFromPressure = factorFromPressure;
  StrokeSmoother.DOT = DOT;

  if (typeof module !== 'undefined' && module.exports) module.exports = StrokeSmoother;
  else root.StrokeSmoother = StrokeSmoother;
})(typeof self !== 'undefined' ? self : this);
