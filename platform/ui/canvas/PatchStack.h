// SPDX-License-Identifier: GPL-3.0-or-later
// Undo checkpoints of a kept picture: the pixels each run of items painted over.
#pragma once

#include <QImage>
#include <QRect>

#include <cstddef>
#include <cstdint>
#include <deque>

/// A stack of patches, newest on top. Patch k holds, for items [Start, End), the pixels of
/// Region as they were before those items were drawn; outside Region the items changed
/// nothing. Putting the top patch back turns the picture after End into the picture after
/// Start exactly, so an undo costs a copy of the pixels the item touched, however long the
/// drawing. Each patch's Start is the End of the one below.
class TPatchStack {
public:
  /// Patches may hold this many frames of the picture's pixels.
  static constexpr std::size_t cFrames = 4;

  /// Bytes of pixels the patches may hold; the oldest go first when more are saved.
  void SetBudget(std::size_t Bytes) { fBudget = Bytes; }
  [[nodiscard]] std::size_t Budget() const { return fBudget; }
  void Clear();

  /// Puts a patch on top: Pixels hold Region as it was before items [Start, End) were drawn.
  void Push(std::uint32_t Start, std::uint32_t End, const QRect &Region, QImage Pixels);
  /// True when the top patch ends where the picture stands.
  [[nodiscard]] bool CanRestore(std::uint32_t Position) const;
  /// Puts the top patch back into Image and drops it; returns where the picture now stands.
  std::uint32_t RestoreTop(QImage &Image);

  [[nodiscard]] std::size_t Bytes() const { return fBytes; }
  [[nodiscard]] bool Empty() const { return fPatches.empty(); }

private:
  struct TPatch {
    std::uint32_t Start;
    std::uint32_t End;
    QRect Region;
    QImage Pixels;
  };

  std::deque<TPatch> fPatches;
  std::size_t fBytes = 0;
  std::size_t fBudget = 0;
};
