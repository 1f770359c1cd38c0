// SPDX-License-Identifier: GPL-3.0-or-later
// TBoardMirror: the desktop's board in the surface's scene, as the desktop tells it. The
// scene holds the board's actions first, then what goes over them: this client's strokes
// in flight, the other devices' strokes in progress, and the pen of the stroke being drawn,
// which the scene draws last. Only what is over the board is put in again on each change.
#pragma once

#include "board/BoardView.h"
#include "scene/uScene.h"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

class TBoardMirror {
public:
  /// What a view message changed, for the window.
  struct TTold {
    std::optional<TSceneAction> OwnStroke; ///< the desktop kept this client's stroke
    bool Background = false;               ///< the background changed (a whole board too)
    bool Whole = false;                    ///< the whole board came
    bool InkOnly = false;                  ///< only the others' strokes in progress changed
  };

  /// Scene (the surface's) must outlive the mirror.
  explicit TBoardMirror(TScene &Scene) : fScene(Scene) {}

  /// Whether the desktop told the whole board since Stop: the scene shows it.
  [[nodiscard]] bool Showing() const { return fPicture.has_value(); }
  [[nodiscard]] const std::optional<TBoardPicture> &Picture() const { return fPicture; }
  /// Whether a stroke this client sent is on the board.
  [[nodiscard]] bool HasOwnStroke() const;

  /// Applies one view message to the board, and to the scene but for what goes over it
  /// (ShowOver puts that back). Nothing for a message that is not one, an edit before the
  /// whole board, or one that does not fit the board.
  std::optional<TTold> Apply(std::span<const std::uint8_t> Message);
  /// Puts Own (this client's strokes in flight, each with its pen), the other devices'
  /// strokes in progress and Pen (the stroke being drawn's) over the board.
  void ShowOver(const std::vector<TSceneAction> &Own, const std::vector<TSceneAction> &Pen);
  /// The desktop tells no more: the board and the others' ink go. The scene is left as it is.
  void Stop();

private:
  // Another device's stroke in progress, as its points came.
  struct TInk {
    std::uint32_t Stroke = 0;
    TSceneAction Pen;   // colour
    TSceneAction Width; // pen width
    TSceneAction Line;  // the points so far
  };

  void TakeOver(std::size_t BoardActions);
  void Ink(const TViewInk &Ink);

  TScene &fScene;
  std::optional<TBoardPicture> fPicture;
  std::map<std::uint32_t, TInk> fInk; // by the desktop's number for the device
};
