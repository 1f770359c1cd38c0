// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing a run of a list's items onto a kept picture, with their undo checkpoints.
#pragma once

#include "graphics/KeptItems.h"

#include <QImage>
#include <QRect>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

/// What a picture is drawn at: its logical size, device pixels per logical pixel, format and
/// background.
struct TPictureFrame {
  int Width = 0;
  int Height = 0;
  double Dpr = 1;
  QImage::Format Format = QImage::Format_ARGB32_Premultiplied;
  TAlphaColor Background = 0;
  friend bool operator==(const TPictureFrame &, const TPictureFrame &) = default;
  /// Size, pixel ratio and format alike: a picture of one stands for the other's but for
  /// its background.
  [[nodiscard]] bool SameGeometry(const TPictureFrame &Other) const {
    return Width == Other.Width && Height == Other.Height && Dpr == Other.Dpr && Format == Other.Format;
  }
  [[nodiscard]] QSize DeviceSize() const;
  [[nodiscard]] std::size_t Bytes() const;
};

/// What a kept picture knows of each item it shows.
struct TShownItem {
  const void *Identity = nullptr;
  QRect Area;             ///< the device pixels it can colour
  TStrokeBrush Pen;       ///< in force after it
  std::uint32_t Cost = 0; ///< its segments, weighed by its pen's width
};

/// Appends to Table the entries of Items' [From, To), drawn on Frame from Pen on; false,
/// with only some appended, once they cost more than MostCost.
bool MeasureItems(const TItemList &Items, std::uint32_t From, std::uint32_t To, TStrokeBrush Pen,
                  const TPictureFrame &Frame, std::vector<TShownItem> &Table, std::size_t MostCost = std::numeric_limits<std::size_t>::max());

/// The entry of Items' Index, drawn from Pen on.
[[nodiscard]] TShownItem MeasureItem(const TItemList &Items, std::uint32_t Index, const TStrokeBrush &Pen,
                                     const TPictureFrame &Frame);

/// Items a run of which one patch covers: those that only set the pen, then one that draws.
struct TItemRun {
  std::uint32_t Start = 0;
  std::uint32_t End = 0;
  QRect Region; ///< what its items can colour
  QImage Saved; ///< Region as it was before the run, once drawn; null if not kept or empty
};

/// The runs of the items Table describes, the first at From. The last Kept of them, the
/// newest whose regions fit Budget bytes of Format together, keep a patch and are given a
/// buffer for it.
[[nodiscard]] std::vector<TItemRun> PlanRuns(std::span<const TShownItem> Table, std::uint32_t From,
                                             QImage::Format Format, std::size_t Budget, std::size_t &Kept);
/// For a redraw of Area, which keeps no patch: only the runs whose region meets it, of
/// what may be most of the drawing.
[[nodiscard]] std::vector<TItemRun> RunsWithin(std::span<const TShownItem> Table, std::uint32_t From, const QRect &Area);

/// What one draw of items writes: items [From, From + Table.size()) of Items onto the
/// picture over Bits (of Like's size, format and line length) at Frame, within Band only;
/// Band cleared to the background first when ClearFirst. Each run's pixels in the band are
/// saved before it is drawn; items and segments that cannot reach the band are passed over.
/// A pixel depends only on what is drawn over it, in order, so bands drawn side by side
/// give the picture one draw gives.
struct TBandDraw {
  uchar *Bits = nullptr;
  const QImage *Like = nullptr;
  TPictureFrame Frame;
  bool ClearFirst = false;
  const TItemList *Items = nullptr;
  std::uint32_t From = 0;
  std::span<const TShownItem> Table;
  TStrokeBrush Pen; ///< in force at From
  std::span<TItemRun> Runs;
  void operator()(const QRect &Band) const;
};
