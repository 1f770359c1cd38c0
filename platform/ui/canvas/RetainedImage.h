// SPDX-License-Identifier: GPL-3.0-or-later
// The retained canvas's picture: an image that follows a command list by drawing only
// what changed, with undo checkpoints.
#pragma once

#include "CanvasCommand.h"
#include "PatchStack.h"

#include <QImage>

#include <cstddef>
#include <span>

/// What one paint of the cache asks for.
struct TRetainedFrame {
  int Width = 0;  ///< logical, as the surface gives it
  int Height = 0;
  double Dpr = 1; ///< device pixels per logical pixel
  QImage::Format Format = QImage::Format_ARGB32_Premultiplied;
  TAlphaColor Background = 0; ///< the colour the paint starts by clearing to
  friend bool operator==(const TRetainedFrame &, const TRetainedFrame &) = default;
};

/// How Update brought the image to the commands.
struct TRetainedUpdate {
  enum class TKind : std::uint8_t { ukUnchanged, ukSuffix, ukRestore, ukFull };
  TKind Kind = TKind::ukUnchanged;
  std::size_t Drawn = 0; ///< commands rasterized
};

/// The picture of a command list drawn on a frame's background by TPainterCanvas, in
/// device pixels. It remembers which commands it shows and, through checkpoints, what it
/// showed at earlier points, so the next list only costs what differs.
class TRetainedImage {
public:
  /// Brings the image to Commands on Frame. Common is how many leading commands Commands
  /// shares with the list of the last Update.
  TRetainedUpdate Update(const TRetainedFrame &Frame, std::span<const TCanvasCommand> Commands,
                         std::size_t Common);
  /// Forgets the picture: the next Update draws in full.
  void Drop() { fValid = false; }

  [[nodiscard]] const QImage &Image() const { return fImage; }
  [[nodiscard]] std::size_t ImageBytes() const { return static_cast<std::size_t>(fImage.sizeInBytes()); }
  [[nodiscard]] std::size_t CheckpointBytes() const { return fPatches.Bytes(); }

private:
  void Draw(std::span<const TCanvasCommand> Commands, std::size_t From, const TStrokeBrush &Pen, bool ClearFirst);

  QImage fImage;
  TRetainedFrame fFrame;
  bool fValid = false;
  std::size_t fShown = 0; // how many commands the image shows
  TStrokeBrush fShownPen; // the pen in force after them, so a new run need not search back
  TPatchStack fPatches;
};
