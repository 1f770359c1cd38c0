// SPDX-License-Identifier: GPL-3.0-or-later
#include "RetainedCanvas.h"

#include "PainterCanvas.h"

#include <QPaintEngine>
#include <QPainter>

#include <algorithm>

namespace {

// The image a painter's engine writes into, when it is one: a QImage surface, or the
// backing store of a widget under the raster engine.
const QImage *TargetImage(QPainter &Painter) {
  const QPaintEngine *Engine = Painter.paintEngine();
  const QPaintDevice *Device = Engine ? Engine->paintDevice() : nullptr;
  if (Device == nullptr || Device->devType() != QInternal::Image)
    return nullptr;
  return static_cast<const QImage *>(Device);
}

QRectF Normalized(const TRectF &Rect) {
  return QRectF(QPointF(Rect.Left, Rect.Top), QPointF(Rect.Right, Rect.Bottom)).normalized();
}

// Whether copying Image onto the surface gives every pixel a direct paint could change:
// the painter is untransformed, and every pixel it may write lies in the image and in the
// area the paint cleared first.
bool CacheCoversSurface(QPainter &Painter, QSize Shown, double Dpr, const TRectF &Cleared) {
  if (!Painter.worldTransform().isIdentity())
    return false;
  const QTransform Device = Painter.deviceTransform();
  if (Device.type() > QTransform::TxScale || Device.m11() != Dpr || Device.m22() != Dpr)
    return false;

  // The pixels the painter can write, in device coordinates.
  QRect Writable;
  bool Bounded = false;
  if (const QImage *Target = TargetImage(Painter)) {
    Writable = Target->rect();
    Bounded = true;
  }
  const QRegion System = Painter.paintEngine()->systemClip();
  if (!System.isEmpty()) {
    Writable = Bounded ? Writable.intersected(System.boundingRect()) : System.boundingRect();
    Bounded = true;
  }
  if (Painter.hasClipping()) {
    const QRect User = Device.mapRect(Painter.clipBoundingRect()).toAlignedRect();
    Writable = Bounded ? Writable.intersected(User) : User;
    Bounded = true;
  }
  if (!Bounded)
    return false;
  if (Writable.isEmpty())
    return true;
  const QRectF Covered(Device.map(QPointF(0, 0)), QSizeF(Shown));
  const QRectF Pixels(Writable);
  // A clear fills the pixels whose centres it covers, so containing their edges is enough.
  return Covered.contains(Pixels) && Device.mapRect(Normalized(Cleared)).contains(Pixels);
}

} // namespace

TRetainedCanvas::TRetainedCanvas() = default;

TRetainedCanvas::~TRetainedCanvas() = default;

void TRetainedCanvas::BeginPaint(QPainter &Painter, int Width, int Height) {
  if (fPainting) {
    // The last paint never ended (it threw): its commands half overwrote the log.
    fCache.Drop();
    fLog.Forget();
    ForgetRecording();
    fParts.reset();
  }
  fPainter = &Painter;
  fWidth = Width;
  fHeight = Height;
  ResetBrushes();
  // A draw on the workers that read the list has let go of it (seen under its lock).
  if (!fCache.CommandsInUse())
    fLog.Reclaim();
  fLog.Begin();
  fPainting = true;
  fFirstCommand = true;
  fHasBase = false;
  fPenRecorded = false;
  fMarking = false;
  fRecorded = false;
  fResumedAt = 0;
  fStopped = false;
  fMayStop.reset();
}

void TRetainedCanvas::ForgetRecording() {
  fSource.reset();
  fMarks.clear();
}

std::optional<std::uint64_t> TRetainedCanvas::RecordedRevision(const std::shared_ptr<const void> &Source) const {
  // Only before the paint recorded anything, at the size of the recorded paint (every
  // coordinate depends on it), from the same source.
  const bool SameSource = !fSource.expired() && !fSource.owner_before(Source) && !Source.owner_before(fSource);
  if (!fPainting || fLog.Size() != 0 || fMarks.empty() || !SameSource || fWidth != fSourceWidth ||
      fHeight != fSourceHeight)
    return std::nullopt;
  return fSourceRevision;
}

std::uint32_t TRetainedCanvas::Resume(std::uint32_t Unchanged) {
  if (fMarks.empty() || fLog.Size() != 0)
    return 0;
  // The last mark at or before the first changed item.
  auto Mark = std::upper_bound(fMarks.begin(), fMarks.end(), Unchanged,
                               [](std::uint32_t Item, const TMark &M) { return Item < M.Item; });
  if (Mark == fMarks.begin())
    return 0;
  --Mark;
  fLog.ResumeAt(Mark->Offset);
  fPenRecorded = Mark->PenRecorded;
  fRecordedPen = Mark->RecordedPen;
  Stroke() = Mark->Stroke;
  Fill() = Mark->Fill;
  fResumedAt = Mark->Offset;
  fMarks.erase(Mark + 1, fMarks.end());
  fMarking = true;
  return Mark->Item;
}

bool TRetainedCanvas::BeginItem(std::uint32_t Index) {
  if (!fMarking) {
    fMarks.clear();
    fMarking = true;
  }
  // Each part gets a budget further than the last, even from a source that cannot resume.
  const bool Continues = fParts && fWidth == fParts->Width && fHeight == fParts->Height;
  const std::size_t From = Continues ? std::max(fResumedAt, fParts->Size) : fResumedAt;
  // A long list recorded anew (a new size) starts its parts with none: that paint then
  // costs the window's thread only the old picture shown.
  const bool Long = !Continues && (fWidth != fSourceWidth || fHeight != fSourceHeight) && fLog.Previous() > fRecordCommands;
  const bool Enough = fLog.Size() >= From + (Long ? 0 : fRecordCommands) && MayStop();
  if (fMarks.empty() || (Index > fMarks.back().Item && (Enough || fLog.Size() >= fMarks.back().Offset + cMarkCommands)))
    fMarks.push_back({Index, fLog.Size(), fPenRecorded, fRecordedPen, Stroke(), Fill()});
  if (Enough)
    fStopped = true; // the next paint resumes at the mark just made
  return !Enough;
}

// Only a paint whose picture comes from the cache can show a stand-in for what it has not
// recorded yet.
bool TRetainedCanvas::MayStop() {
  if (!fMayStop) {
    const double Dpr = fPainter->device()->devicePixelRatio();
    fMayStop = fHasBase && CacheCoversSurface(*fPainter, TRetainedImage::DeviceSize({fWidth, fHeight, Dpr}), Dpr,
                                              fBaseRect);
  }
  return *fMayStop;
}

void TRetainedCanvas::Recorded(const std::shared_ptr<const void> &Source, std::uint64_t Revision) {
  fSource = Source;
  fSourceRevision = Revision;
  fSourceWidth = fWidth;
  fSourceHeight = fHeight;
  fRecorded = fMarking;
}

void TRetainedCanvas::ClearRect(const TRectF &ARect, TAlphaColor AColor) {
  if (fFirstCommand) {
    // The clear a paint starts with decides nothing but which pixels are shown; the cache
    // holds the picture as if it had cleared everything.
    fFirstCommand = false;
    fHasBase = true;
    fBaseRect = ARect;
    fBaseColor = AColor;
    return;
  }
  fLog.Add(TCanvasCommand::Clear(ARect, AColor));
}

void TRetainedCanvas::DrawLine(const TPointF &APt1, const TPointF &APt2, float AOpacity) {
  fFirstCommand = false;
  if (!fPenRecorded || !(Stroke() == fRecordedPen)) {
    fRecordedPen = Stroke();
    fPenRecorded = true;
    fLog.Add(TCanvasCommand::Pen(fRecordedPen));
  }
  fLog.Add(TCanvasCommand::Line(APt1, APt2, AOpacity));
}

void TRetainedCanvas::EndPaint() {
  QPainter &Painter = *fPainter;
  fPainter = nullptr;
  fPainting = false;
  // A paint that was not one source's complete replay leaves nothing to resume from.
  if (!fRecorded)
    ForgetRecording();
  fLastReplayed = fLog.Size() - fResumedAt;
  fLastDrawn = 0;
  fLastShowedCache = false;
  if (fFirstCommand) {
    fLog.Rollback(); // nothing drawn: the cache still shows the last paint
    fLastPath = TRetainedPath::rpNone;
    return;
  }
  if (!fHasBase) {
    // Drawn over whatever the surface showed, which the cache cannot know.
    DrawDirect(Painter);
    fCache.Drop();
    fLog.Forget();
    ForgetRecording();
    fParts.reset();
    fLastPath = TRetainedPath::rpNone;
    return;
  }

  const QImage *Target = TargetImage(Painter);
  const TRetainedFrame Frame{fWidth, fHeight, Painter.device()->devicePixelRatio(),
                             Target ? Target->format() : QImage::Format_ARGB32_Premultiplied,
                             fBaseColor};
  if (fStopped) {
    // Part of a long recording; the next paint records more, and compares what it records
    // with the last full list where this part ended. Where a part first differs bounds what
    // the cache may keep.
    fLog.KeepRest();
    TParts &Parts = fParts ? *fParts : fParts.emplace();
    if (fLog.Diverged())
      Parts.Common = std::min(Parts.Common, fLog.CommonPrefix());
    Parts.Width = fWidth;
    Parts.Height = fHeight;
    Parts.Size = fLog.Size();
    ShowStandIn(Painter, Frame);
    fLastPath = TRetainedPath::rpPending;
    fLastShowedCache = true;
    if (fRecordRequest)
      fRecordRequest();
    else
      fCache.RequestRepaint();
    return;
  }
  // The commands before this are the same entries as when the cache was last brought up to
  // date: parts in between only recorded.
  const std::size_t Common = std::min(fParts ? fParts->Common : SIZE_MAX, fLog.CommonPrefix());
  fParts.reset();
  const TRetainedUpdate Update = fCache.Update(Frame, fLog.Commands(), Common, [this] { return fLog.Lend(); });
  fLastPath = Update.Path;
  fLastDrawn = Update.Drawn;

  if (!Update.Direct && CacheCoversSurface(Painter, fCache.ShownSize(), Frame.Dpr, fBaseRect)) {
    fCache.Show(Painter);
    fLastShowedCache = true;
  } else {
    DrawDirect(Painter);
  }
}

// The cache's picture, or the bare background when there is none yet.
void TRetainedCanvas::ShowStandIn(QPainter &Painter, const TRetainedFrame &Frame) {
  if (fCache.StandIn(Frame)) {
    fCache.Show(Painter);
    return;
  }
  Painter.save();
  Painter.setCompositionMode(QPainter::CompositionMode_Source);
  Painter.fillRect(Normalized(fBaseRect), QColor::fromRgba(fBaseColor));
  Painter.restore();
}

void TRetainedCanvas::DrawDirect(QPainter &Painter) {
  TPainterCanvas Canvas(Painter, fWidth, fHeight);
  if (fHasBase)
    Canvas.ClearRect(fBaseRect, fBaseColor);
  ReplayCommands(fLog.Commands(), Canvas);
  Canvas.EndPaint();
  fLastDrawn += fLog.Commands().size();
}

void TRetainedCanvas::SetRepaintRequest(std::function<void()> Request) { fCache.SetReady(std::move(Request)); }

const QImage &TRetainedCanvas::Picture() const { return fCache.Image(); }

bool TRetainedCanvas::Crisp() const { return !fParts && fCache.Crisp(); }

void TRetainedCanvas::SetAsyncCommands(std::size_t Commands) { fCache.SetAsyncCommands(Commands); }

void TRetainedCanvas::SetWorkers(std::shared_ptr<TDrawWorkers> Workers) { fCache.SetWorkers(std::move(Workers)); }

TRetainedMemory TRetainedCanvas::Memory() const {
  return {fCache.ImageBytes(), fCache.CheckpointBytes(), fLog.Bytes() + fMarks.capacity() * sizeof(TMark)};
}
