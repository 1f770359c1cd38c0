// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing strokes in progress into the overlay's image, a few segments at a time.
#include "ui/ink/InkOverlay.h"

#include "ui/canvas/FrameImage.h"
#include "ui/canvas/PainterCanvas.h"
#include "graphics/VaryingWidth.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Pixels a round-capped antialiased segment can reach beyond half its width, with rounding.
constexpr double cFringe = 3.0;

} // namespace

TInkOverlay::TInkOverlay(QWidget &Surface) : QWidget(&Surface), fSurface(Surface) {
  setObjectName(QStringLiteral("inkOverlay"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  Surface.installEventFilter(this);
  // A zero timer fires once the loop has handled what was waiting: input comes first.
  fNextTurn.setSingleShot(true);
  fNextTurn.setInterval(0);
  connect(&fNextTurn, &QTimer::timeout, this, [this] {
    fBudget = cInkPixelsPerTurn;
    fTurnStarted = false;
    if (Pending())
      DrawPending();
  });
  Follow();
  hide();
}

bool TInkOverlay::eventFilter(QObject *Watched, QEvent *Event) {
  if (Watched == &fSurface && Event->type() == QEvent::Resize)
    Follow();
  return QWidget::eventFilter(Watched, Event);
}

// A new size or pixel ratio: a fresh layer with every stroke drawn again at the new scale.
// With no ink there is no layer at all: a resize (entering full screen) costs nothing here.
void TInkOverlay::Follow() {
  setGeometry(fSurface.rect());
  fLayer = QImage();
  if (fInks.empty())
    return;
  MakeLayer();
  // Drawn again over the following turns, within their budgets.
  for (auto &Each : fInks) {
    Each.second.Drawn = 0;
    Each.second.Bounds = QRectF();
  }
  DrawPending();
  update();
}

bool TInkOverlay::Pending() const {
  return std::any_of(fInks.begin(), fInks.end(), [](const auto &Each) { return Each.second.Drawn < Each.second.Points.size(); });
}

std::size_t TInkOverlay::SegmentsWithin(const TInk &Ink, std::size_t Begin, double &Budget) const {
  // A segment covers at most its length plus the pen by the pen, and never more than the
  // surface; every segment costs a little besides, however short.
  constexpr double cPerSegment = 64.0;
  const double Width = std::max(1.0, std::min<double>(Ink.Width, 2.0 * (width() + height()) + 4.0));
  const double Area = std::max(1.0, static_cast<double>(width()) * height());
  if (Begin == 0 && !Ink.Points.empty())
    Budget -= std::min(Width * Width, Area) + cPerSegment; // the first point's dot
  std::size_t End = std::max<std::size_t>(Begin, 1);
  while (End < Ink.Points.size() && Budget > 0) {
    const TPointF &From = Ink.Points[End - 1];
    const TPointF &To = Ink.Points[End];
    double Length = std::hypot(static_cast<double>(To.X - From.X) * width(), static_cast<double>(To.Y - From.Y) * height());
    if (!std::isfinite(Length))
      Length = 0; // skipped by the canvas
    Budget -= std::min((Length + Width) * Width, Area) + cPerSegment;
    ++End;
  }
  return End;
}

void TInkOverlay::DrawPending() {
  if (!fTurnStarted) {
    fTurnStarted = true;
    fNextTurn.start(); // a fresh budget on the next turn, and whatever waits drawn then
  }
  for (auto &Each : fInks) {
    TInk &Ink = Each.second;
    if (Ink.Drawn >= Ink.Points.size() || fBudget <= 0)
      continue;
    const std::size_t End = SegmentsWithin(Ink, Ink.Drawn, fBudget);
    const QRectF Box = Draw(Ink, Ink.Drawn, End);
    Ink.Drawn = End;
    Ink.Bounds = Ink.Bounds.united(Box);
    if (!Box.isEmpty() && isVisible())
      update(Box.toAlignedRect());
  }
}

void TInkOverlay::MakeLayer() {
  const qreal Ratio = fSurface.devicePixelRatioF();
  fLayer = QImage();
  fLayer = NewTransparentImage((QSizeF(fSurface.size()) * Ratio).toSize());
  fLayer.setDevicePixelRatio(Ratio);
}

std::size_t TInkOverlay::Add(const std::string &Key, const TInkProgress &Progress) {
  if (Progress.Cancel) {
    Remove(Key);
    return 0;
  }
  auto Found = fInks.find(Key);
  if (Found != fInks.end() && Found->second.Stroke != Progress.Stroke) {
    Remove(Key);
    Found = fInks.end();
  }
  if (Found == fInks.end()) {
    if (fLayer.isNull())
      MakeLayer();
    Found = fInks.emplace(Key, TInk{Progress.Stroke, Progress.Color, Progress.Width, {}, {}, 0, {}}).first;
  }
  TInk &Ink = Found->second;

  // A resend after a reconnect repeats what is held; a message past a gap is joined on.
  const std::size_t Held = Ink.Points.size();
  const std::size_t Skip = Progress.First < Held ? std::min<std::size_t>(Held - Progress.First, Progress.Points.size()) : 0;
  const std::size_t Offered = Progress.Points.size() - Skip;
  const std::size_t Taken = std::min<std::size_t>(Offered, cMaxInkPoints - Held);
  Ink.Points.insert(Ink.Points.end(), Progress.Points.begin() + static_cast<std::ptrdiff_t>(Skip),
                    Progress.Points.begin() + static_cast<std::ptrdiff_t>(Skip + Taken));
  // Points that came without widths have the pen's.
  if (!Progress.Widths.empty() || !Ink.Widths.empty()) {
    Ink.Widths.resize(Held, 1.0F);
    if (Progress.Widths.empty())
      Ink.Widths.resize(Ink.Points.size(), 1.0F);
    else
      Ink.Widths.insert(Ink.Widths.end(), Progress.Widths.begin() + static_cast<std::ptrdiff_t>(Skip),
                        Progress.Widths.begin() + static_cast<std::ptrdiff_t>(Skip + Taken));
  }
  if (isHidden() && !Ink.Points.empty()) {
    raise(); // over whatever else the surface holds
    show();  // repaints the whole layer once
  }
  DrawPending();
  return Offered - Taken;
}

void TInkOverlay::Remove(const std::string &Key) {
  const auto Found = fInks.find(Key);
  if (Found == fInks.end())
    return;
  const QRectF Box = Found->second.Bounds;
  fInks.erase(Found);
  if (fInks.empty()) {
    RemoveAll();
    return;
  }
  // Where its box meets others' ink, the layer is drawn afresh from their first points,
  // within the turns' budgets; else only its box is cleared.
  const bool Overlaps = std::any_of(fInks.begin(), fInks.end(), [&](const auto &Each) { return Each.second.Bounds.intersects(Box); });
  if (Overlaps) {
    fLayer.fill(Qt::transparent);
    for (auto &Each : fInks) {
      Each.second.Drawn = 0;
      Each.second.Bounds = QRectF();
    }
    update();
  } else {
    QPainter Painter(&fLayer);
    Painter.setCompositionMode(QPainter::CompositionMode_Clear);
    Painter.fillRect(Box, Qt::transparent);
  }
  DrawPending();
  update(Box.toAlignedRect());
}

void TInkOverlay::RemoveAll() {
  fInks.clear();
  fLayer = QImage(); // given back; the next stroke's layer starts zeroed
  hide(); // the surface repaints what the layer covered
}

std::size_t TInkOverlay::PointCount(const std::string &Key) const {
  const auto Found = fInks.find(Key);
  return Found == fInks.end() ? 0 : Found->second.Points.size();
}

// The same pen as the kept stroke's (round caps, antialiased, bad values made harmless),
// placed as the scene places points: a fraction of the surface's logical size.
QRectF TInkOverlay::Draw(const TInk &Ink, std::size_t Begin, std::size_t End, const QRectF *Clip) {
  // The first point alone shows as a dot of the pen, at once: its segments come with the
  // points after it, and cover it.
  const bool Dot = Begin == 0 && End >= 1;
  Begin = std::max<std::size_t>(Begin, 1);
  if ((Begin >= End && !Dot) || width() <= 0 || height() <= 0)
    return {};
  QPainter Painter(&fLayer);
  if (Clip != nullptr)
    Painter.setClipRect(*Clip);
  TPainterCanvas Canvas(Painter, width(), height());
  Canvas.Stroke().Color = Ink.Color;
  Canvas.Stroke().Thickness = static_cast<float>(Ink.Width);
  const float WidthAdjustment = static_cast<float>(1.0L / width());
  const float HeightAdjustment = static_cast<float>(1.0L / height());
  const auto Place = [&](const TPointF &P) { return TPointF{P.X / WidthAdjustment, P.Y / HeightAdjustment}; };
  double Left = INFINITY, Top = INFINITY, Right = -INFINITY, Bottom = -INFINITY;
  TPointF From = Place(Ink.Points[Begin - 1]);
  const auto Reach = [&](const TPointF &P) {
    if (!std::isfinite(P.X) || !std::isfinite(P.Y))
      return;
    Left = std::min<double>(Left, P.X);
    Right = std::max<double>(Right, P.X);
    Top = std::min<double>(Top, P.Y);
    Bottom = std::max<double>(Bottom, P.Y);
  };
  Reach(From);
  const float Pen = static_cast<float>(Ink.Width);
  const auto WidthAt = [&](std::size_t idx) { return Pen * WidthFactor(Ink.Widths[idx]); };
  if (Dot) {
    Canvas.Stroke().Thickness = Ink.Widths.empty() ? Pen : WidthAt(0);
    Canvas.DrawLine(From, {From.X + 0.25F, From.Y}, 1.0F);
    Canvas.Stroke().Thickness = Pen;
  }
  for (std::size_t idx = Begin; idx < End; ++idx) {
    const TPointF To = Place(Ink.Points[idx]);
    if (Ink.Widths.empty())
      Canvas.DrawLine(From, To, 1.0F);
    else
      DrawVaryingWidth(Canvas, From, To, WidthAt(idx - 1), WidthAt(idx));
    Reach(To);
    From = To;
  }
  Canvas.EndPaint();
  if (Left > Right)
    return {};
  const double Grow = std::min<double>(Ink.Width, Canvas.MaxThickness()) / 2.0 + cFringe;
  return QRectF(QPointF(Left - Grow, Top - Grow), QPointF(Right + Grow, Bottom + Grow)).intersected(QRectF(rect()));
}

void TInkOverlay::paintEvent(QPaintEvent *Event) {
  if (fLayer.isNull())
    return; // no ink: the layer is hidden and about to be
  QPainter Painter(this);
  const QRectF Target(Event->rect());
  const qreal Ratio = fLayer.devicePixelRatio();
  Painter.drawImage(Target, fLayer, QRectF(Target.topLeft() * Ratio, Target.size() * Ratio));
}
