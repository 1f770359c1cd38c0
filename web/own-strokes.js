// SPDX-License-Identifier: GPL-3.0-or-later
// The page's own strokes and how it takes them back. Every stroke goes out as its colour,
// its width and its points, so it looks the same whatever other devices set meanwhile; Undo
// asks the desktop to take back the page's last stroke with its pen, which it finds even when
// other devices drew after it (a bare undo would take theirs).
(function (root) {
  'use strict';

  const SceneActions = root.SceneActions || (typeof require === 'function' ? require('./scene-actions.js') : null);

  // The strokes this page sent that the desktop has not yet told of: shown at once, over the
  // board, until the desktop's word on them comes (kept: on the board; refused: gone).
  class OwnStrokes {
    constructor() {
      this.strokes = []; // { colour, width, points, factors, item }, oldest first
    }

    // The messages that draw one stroke, and the stroke kept to be shown meanwhile. Factors,
    // a pen's, are the width factors of its points; the freehand carries them.
    stroke(colour, width, points, factors = null) {
      const messages = [
        SceneActions.strokeColor(colour),
        SceneActions.penWidth(width),
        SceneActions.freehand(points, factors),
      ];
      this.strokes.push({ colour, width, points, factors, item: null });
      return messages;
    }

    // The last stroke's freehand went out as Item of the page's action queue.
    sent(item) {
      if (this.strokes.length) this.strokes[this.strokes.length - 1].item = item;
    }

    // The desktop told of this page's oldest stroke in flight as kept. False when none was.
    arrived() {
      return this.strokes.shift() !== undefined;
    }

    // Strokes the desktop answered without telling of them were refused: they go. True when
    // any did. Queue is the page's action queue, which holds what is not yet answered.
    settle(queue) {
      const before = this.strokes.length;
      this.strokes = this.strokes.filter((stroke) => stroke.item === null || queue.pending.includes(stroke.item));
      return this.strokes.length !== before;
    }

    canUndo() {
      return this.strokes.length > 0;
    }

    // The message that takes this page's last stroke back: the desktop finds it on the board
    // (after the strokes in flight, which it takes in order) and tells every device.
    undo() {
      return [OwnStrokes.undoRequest];
    }

    // Clear wipes everyone's strokes.
    clear() {
      this.strokes = [];
      return [SceneActions.clear()];
    }
  }

  OwnStrokes.undoRequest = '{"type":"undo-stroke"}';

  if (typeof module !== 'undefined' && module.exports) module.exports = OwnStrokes;
  else root.OwnStrokes = OwnStrokes;
})(typeof self !== 'undefined' ? self : this);
