// SPDX-License-Identifier: GPL-3.0-or-later
// The page's own strokes and how it takes them back. Every stroke goes out as its colour,
// its width and its points, so it looks the same whatever other devices set meanwhile; Undo
// asks the desktop to take back the page's last stroke with its pen, which it finds even when
// other devices drew after it (a bare undo would take theirs).
(function (root) {
  'use strict';

  const SceneActions = root.SceneActions || (typeof require === 'function' ? require('./scene-actions.js') : null);

  class OwnStrokes {
    constructor() {
      this.strokes = []; // { colour, width, points, factors }
    }

    // The messages that draw one stroke, and the stroke kept for undo and for redrawing.
    // Factors, a pen's, are the width factors of its points; the freehand carries them.
    stroke(colour, width, points, factors = null) {
      const messages = [
        SceneActions.strokeColor(colour),
        SceneActions.penWidth(width),
        SceneActions.freehand(points, factors),
      ];
      this.strokes.push({ colour, width, points, factors });
      return messages;
    }

    canUndo() {
      return this.strokes.length > 0;
    }

    // The message that takes the last stroke back; none when there is nothing of ours.
    undo() {
      if (!this.strokes.pop()) return [];
      return [OwnStrokes.undoRequest];
    }

    // Clear wipes everyone's strokes: nothing is left to undo.
    clear() {
      this.strokes = [];
      return [SceneActions.clear()];
    }
  }

  OwnStrokes.undoRequest = '{"type":"undo-stroke"}';

  if (typeof module !== 'undefined' && module.exports) module.exports = OwnStrokes;
  else root.OwnStrokes = OwnStrokes;
})(typeof self !== 'undefined' ? self : this);
