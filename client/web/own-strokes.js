// SPDX-License-Identifier: GPL-3.0-or-later
// The page's own strokes and how it takes them back. Every stroke goes out as its colour,
// its width and its points, so it looks the same whatever other devices set meanwhile; Undo
// sends one undo for each action of the page's last stroke. Kept apart so that a desktop
// request "undo my last stroke" can replace the undos in one place.
(function (root) {
  'use strict';

  const SceneActions = root.SceneActions || (typeof require === 'function' ? require('./scene-actions.js') : null);

  class OwnStrokes {
    constructor() {
      this.strokes = []; // { colour, width, points, actions }
    }

    // The messages that draw one stroke, and the stroke kept for undo and for redrawing.
    stroke(colour, width, points) {
      const messages = [
        SceneActions.strokeColor(colour),
        SceneActions.penWidth(width),
        SceneActions.freehand(points),
      ];
      this.strokes.push({ colour, width, points, actions: messages.length });
      return messages;
    }

    canUndo() {
      return this.strokes.length > 0;
    }

    // The messages that take the last stroke back; none when there is nothing of ours.
    undo() {
      const last = this.strokes.pop();
      if (!last) return [];
      return Array.from({ length: last.actions }, () => SceneActions.undo());
    }

    // Clear wipes everyone's strokes: nothing is left to undo.
    clear() {
      this.strokes = [];
      return [SceneActions.clear()];
    }
  }

  if (typeof module !== 'undefined' && module.exports) module.exports = OwnStrokes;
  else root.OwnStrokes = OwnStrokes;
})(typeof self !== 'undefined' ? self : this);
