// SPDX-License-Identifier: GPL-3.0-or-later
#include "ItemDraw.h"

#include "PainterCanvas.h"

#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// A pen up to this wide costs a segment about what a thin one does; a wider round pen fills
// about its disc along each segment, so its segment costs as its area does.
constexpr double cOrdinaryPen = 60.0;

// Pixels a round-capped antialiased segment can touch beyond half its width, and one of
// rounding.
constexpr double cReachMargin = 3.0;

// Hands a band's painter only the segments that can reach the band's pixels: a stroke that
// crosses a few bands costs each about its share, not the whole stroke.
class TBandCanvas final : public TCanvas {
public:
  TBandCanvas(TPainterCanvas &Inner, const QRectF &Band) : fInner(Inner), fBand(Band) {}
  [[nodiscard]] int Width() const override { return fInner.Width(); }
  [[nodiscard]] int Height() const override { return fInner.Height(); }
  void ClearRect(const TRectF &ARect, TAlphaColor AColor) override { fInner.ClearRect(ARect, AColor); }
  void DrawLine(const TPointF &APt1, const TPointF &APt2, float AOpacity) override {
    const double Reach = DrawnThickness(Stroke().Thickness, Width(), Height()) / 2.0 + cReachMargin;
    // Not a number compares false: such a segment goes on, and the painter's canvas drops it.
    if (std::max(APt1.X, APt2.X) + Reach < fBand.left() || std::min(APt1.X, APt2.X) - Reach > fBand.right() ||
        std::max(APt1.Y, APt2.Y) + Reach < fBand.top() || std::min(APt1.Y, APt2.Y) - Reach > fBand.bottom())
      return;
    fInner.Stroke() = Stroke();
    fInner.DrawLine(APt1, APt2, AOpacity);
  }

private:
  TPainterCanvas &fInner;
  QRectF fBand; // in logical pixels
};

} // namespace

QSize TPictureFrame::DeviceSize() const {
  // The small slack keeps 1100.0000000002 from rounding up to a pixel that is not there.
  const auto Device = [&](int Logical) { return static_cast<int>(std::ceil(Logical * Dpr - 1e-6)); };
  return {Device(Width), Device(Height)};
}

std::size_t TPictureFrame::Bytes() const {
  const QSize Size = DeviceSize();
  return static_cast<std::size_t>(Size.width()) * static_cast<std::size_t>(Size.height()) *
         static_cast<std::size_t>(QImage::toPixelFormat(Format).bitsPerPixel() / 8);
}

TShownItem MeasureItem(const TItemList &Items, std::uint32_t Index, const TStrokeBrush &Pen, const TPictureFrame &Frame) {
  TShownItem Item{Items.Identity(Index), {}, Pen, 0};
  const TRectF Area = Items.Area(Index, Item.Pen, Frame.Width, Frame.Height);
  if (Area.Width() > 0 && Area.Height() > 0) {
    const QRect Device = QRectF(Area.Left * Frame.Dpr, Area.Top * Frame.Dpr, Area.Width() * Frame.Dpr,
                                Area.Height() * Frame.Dpr)
                             .toAlignedRect()
                             .adjusted(-1, -1, 1, 1);
    Item.Area = Device & QRect(QPoint(0, 0), Frame.DeviceSize());
  }
  // A fill of the canvas costs about one segment.
  const std::uint32_t Segments = Items.Segments(Index, Pen, Frame.Width, Frame.Height);
  const double Ratio = Pen.Thickness / cOrdinaryPen;
  const double Weight = Ratio > 1.0 ? std::min(Ratio * Ratio, 1e6) : 1.0; // NaN: 1
  Item.Cost = Segments == 0 ? (Item.Area.isEmpty() ? 0 : 1) : static_cast<std::uint32_t>(std::min(Segments * Weight, 4e9));
  return Item;
}

bool MeasureItems(const TItemList &Items, std::uint32_t From, std::uint32_t To, TStrokeBrush Pen,
                  const TPictureFrame &Frame, std::vector<TShownItem> &Table, std::size_t MostCost) {
  std::size_t Cost = 0;
  for (std::uint32_t Index = From; Index < To; ++Index) {
    Table.push_back(MeasureItem(Items, Index, Pen, Frame));
    Pen = Table.back().Pen;
    Cost += Table.back().Cost;
    if (Cost > MostCost)
      return false;
  }
  return true;
}

std::vector<TItemRun> PlanRuns(std::span<const TShownItem> Table, std::uint32_t From, QImage::Format Format,
                               std::size_t Budget, std::size_t &Kept) {
  std::vector<TItemRun> Runs;
  for (std::size_t Index = 0; Index < Table.size(); ++Index) {
    const auto Item = static_cast<std::uint32_t>(From + Index);
    if (Runs.empty() || !Runs.back().Region.isEmpty())
      Runs.push_back({Item, Item, {}, {}});
    Runs.back().End = Item + 1;
    Runs.back().Region = Table[Index].Area;
  }
  const auto BytesPerPixel = static_cast<std::size_t>(QImage::toPixelFormat(Format).bitsPerPixel() / 8);
  std::size_t Bytes = 0;
  Kept = 0;
  for (auto Run = Runs.rbegin(); Run != Runs.rend(); ++Run, ++Kept) {
    Bytes += static_cast<std::size_t>(Run->Region.width()) * static_cast<std::size_t>(Run->Region.height()) * BytesPerPixel;
    if (Bytes > Budget)
      break;
    if (!Run->Region.isEmpty()) {
      Run->Saved = QImage(Run->Region.size(), Format);
      Run->Saved.bits(); // its own, before bands share it
    }
  }
  return Runs;
}

std::vector<TItemRun> RunsWithin(std::span<const TShownItem> Table, std::uint32_t From, const QRect &Area) {
  std::vector<TItemRun> Runs;
  for (std::size_t Index = 0; Index < Table.size(); ++Index)
    if (Table[Index].Area.intersects(Area)) {
      const auto Item = static_cast<std::uint32_t>(From + Index);
      Runs.push_back({Item, Item + 1, Table[Index].Area, {}});
    }
  return Runs;
}

void TBandDraw::operator()(const QRect &Band) const {
  if (Band.isEmpty())
    return;
  const auto Line = Like->bytesPerLine();
  const auto BytesPerPixel = static_cast<std::size_t>(Like->depth() / 8);
  // A picture of its own over the shared pixels, so each band has its own painter; the
  // system clip keeps it to the band's pixels.
  QImage View(Bits, Like->width(), Like->height(), Line, Like->format());
  View.setDevicePixelRatio(Frame.Dpr);
  View.paintEngine()->setSystemClip(QRegion(Band));
  QPainter Painter(&View);
  TPainterCanvas Canvas(Painter, Frame.Width, Frame.Height);
  if (ClearFirst) {
    // The whole picture, past the logical size when the pixel ratio leaves a partial pixel.
    const auto Size = View.deviceIndependentSize();
    Canvas.ClearRect({0, 0, static_cast<float>(Size.width()) + 1, static_cast<float>(Size.height()) + 1}, Frame.Background);
  }
  TBandCanvas Clipped(Canvas, QRectF(Band.left() / Frame.Dpr, Band.top() / Frame.Dpr, Band.width() / Frame.Dpr,
                                     Band.height() / Frame.Dpr));
  for (const TItemRun &Run : Runs) {
    const QRect Rows = Run.Region & Band;
    if (Rows.isEmpty())
      continue;
    if (!Run.Saved.isNull()) {
      const auto RowBytes = static_cast<std::size_t>(Rows.width()) * BytesPerPixel;
      auto *Saved = const_cast<uchar *>(Run.Saved.constBits()); // its own, made in PlanRuns
      for (int Y = Rows.top(); Y <= Rows.bottom(); ++Y)
        std::memcpy(Saved + (Y - Run.Region.top()) * Run.Saved.bytesPerLine() +
                        static_cast<qsizetype>(BytesPerPixel) * (Rows.left() - Run.Region.left()),
                    Bits + Y * Line + Rows.left() * static_cast<qsizetype>(BytesPerPixel), RowBytes);
    }
    // Only the run's last item draws; the pen it draws with is the one the items before left.
    const std::uint32_t Drawn = Run.End - 1;
    Clipped.Stroke() = Drawn > From ? Table[Drawn - 1 - From].Pen : Pen;
    Items->Replay(Clipped, Drawn);
  }
  Canvas.EndPaint();
}
