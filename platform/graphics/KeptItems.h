// SPDX-License-Identifier: GPL-3.0-or-later
// A list of drawing items that never changes once made, and the canvas that keeps its picture.
#pragma once

#include "graphics/Canvas.h"

#include <cstdint>
#include <memory>

/// An ordered list of items, each replayed onto a canvas with the pen the ones before it left.
/// Never changed once made, so any thread may replay it while its source goes on.
class TItemList {
public:
  TItemList() = default;
  TItemList(const TItemList &) = delete;
  TItemList &operator=(const TItemList &) = delete;
  virtual ~TItemList() = default;

  [[nodiscard]] virtual std::uint32_t Count() const = 0;
  /// The same for the same item in two lists of one source, and never the same for two items
  /// while the lists that hold them live.
  [[nodiscard]] virtual const void *Identity(std::uint32_t Index) const = 0;
  /// Replays item Index onto Canvas with the pen and fill it holds, and leaves them as the
  /// item does.
  virtual void Replay(TCanvas &Canvas, std::uint32_t Index) const = 0;
  /// The part of a Width x Height canvas that replaying item Index with Pen can colour,
  /// erring on the large side (empty for an item that only sets the pen); sets Pen to the
  /// one the item leaves.
  [[nodiscard]] virtual TRectF Area(std::uint32_t Index, TStrokeBrush &Pen, int Width, int Height) const = 0;
  /// The segments replaying item Index with Pen on a Width x Height canvas draws, each at
  /// about the cost of its pen's width; none for an item drawn as one fill of the canvas or
  /// that draws nothing.
  [[nodiscard]] virtual std::uint32_t Segments(std::uint32_t Index, const TStrokeBrush &Pen, int Width,
                                               int Height) const = 0;
  /// How many leading items this list and Other name alike (the same identities in the same
  /// places): what a kept picture of Other still shows of this one.
  [[nodiscard]] virtual std::uint32_t Common(const TItemList &Other) const {
    std::uint32_t Same = 0;
    while (Same < Count() && Same < Other.Count() && Identity(Same) == Other.Identity(Same))
      ++Same;
    return Same;
  }
};

/// Implemented by a canvas (beside TCanvas) that keeps a picture of a source's list: the
/// source clears, then hands its whole list instead of replaying it, and the canvas draws
/// what differs from the list its picture shows.
class TKeepingCanvas {
public:
  TKeepingCanvas() = default;
  TKeepingCanvas(const TKeepingCanvas &) = delete;
  TKeepingCanvas &operator=(const TKeepingCanvas &) = delete;
  virtual ~TKeepingCanvas() = default;

  virtual void Keep(std::shared_ptr<const TItemList> Items) = 0;
};
